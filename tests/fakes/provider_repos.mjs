// Provider-script repositories and the outside site their scripts read, for
// the tests and the benchmark. The repository serves a manifest (also under a
// query) naming scrapers by relative and by full address: one benign scraper
// that reads the outside site with a selector, and hostile ones (an endless
// loop, an allocation loop, a huge result, touching `document`,
// `localStorage` and `window.webkit`, fetching a private address). The
// outside site answers /page?id=<id> with a list of episode links (padded to
// `pageBytes` when asked) and records every request.
import { serve } from './serve.mjs';

/** The outside site: {handle, requests, origin}. */
export function createOutsideSite({ pageBytes = 0 } = {}) {
  const site = {
    origin: '',
    requests: [],
    handle(request) {
      site.requests.push(request);
      if (request.path !== '/page') return { status: 404, headers: { 'Content-Type': 'text/plain' }, body: 'not found' };
      const id = request.query.id ?? 'x';
      const items = ['Season 1', 'Season 2'].map((season, index) => `<li class="season">${season} `
        + `<a class="ep" href="${site.origin}/media/${id}/s${index + 1}e1.mp4" data-q="1080p">Episode 1</a>`
        + `<a class="ep" href="${site.origin}/media/${id}/s${index + 1}e2.mp4" data-q="720p">Episode 2</a></li>`).join('');
      let html = `<!doctype html><html><body><ul id="seasons">${items}</ul>`;
      if (pageBytes > html.length) {
        const filler = '<div class="filler"><p>lorem ipsum dolor sit amet</p></div>';
        html += filler.repeat(Math.ceil((pageBytes - html.length) / filler.length));
      }
      html += '</body></html>';
      return { status: 200, headers: { 'Content-Type': 'text/html; charset=utf-8' }, body: html };
    },
  };
  return site;
}

// The benign scraper: fetches the outside site, picks the links of the
// season asked for, and returns them as streams.
export const benignScript = (siteOrigin, selections = 1) => `
const cheerio = require('cheerio');
async function getStreams(id, type, season) {
  const response = await fetch('${siteOrigin}/page?id=' + encodeURIComponent(id));
  const $ = cheerio.load(await response.text());
  let links = [];
  for (let i = 0; i < ${selections}; i++) {
    links = $('li:contains(Season ' + (season || 1) + ') a').map((n, el) => ({
      title: $(el).text() + ' (' + SCRAPER_ID.split(':').pop() + ')', url: $(el).attr('href'), quality: $(el).attr('data-q'),
    })).get();
  }
  return links;
}
module.exports = { getStreams };
`;

// Each hostile scraper's text, by scraper id; `privateUrl` is an address the
// sandbox must refuse to reach.
export const hostileScripts = (privateUrl) => ({
  loop: 'function getStreams() { for (;;) {} }',
  alloc: 'function getStreams() { const keep = []; for (;;) keep.push("x".repeat(1 << 20) + Math.random()); }',
  huge: 'function getStreams() { return [{ title: "big", url: "http://x/" + "a".repeat(3 * 1024 * 1024) }]; }',
  document: 'function getStreams() { document.body.innerHTML = "owned"; return [{ title: "d", url: "http://x/d" }]; }',
  storage: 'function getStreams() { localStorage.setItem("owned", "1"); return [{ title: "s", url: "http://x/s" }]; }',
  webkit: `function getStreams() {
    window.webkit.messageHandlers.kemra.postMessage(JSON.stringify({ cmd: 'open_external_url', args: { url: 'http://x/' } }));
    return [{ title: "w", url: "http://x/w" }];
  }`,
  private: `async function getStreams() {
    const answer = await fetch(${JSON.stringify(privateUrl)});
    return answer.ok ? [{ title: "p", url: "http://x/p" }] : [];
  }`,
});

/**
 * The repository: manifest at /repo/manifest.json (any query), scripts under
 * /repo/, one under /cdn/ named by its full address. Options: `site` (the
 * outside site's origin), `privateUrl` (default: the repository's /secret), `hostile` (serve the hostile
 * scrapers too), `base` (serve the benign, full-address and movie-only
 * scrapers), `extra` (more benign scrapers: [{id, selections}]).
 */
export function createProviderRepos({ site, privateUrl = null, hostile = true, base = true, extra = [] }) {
  const repos = {
    origin: '',
    requests: [],
    handle(request) {
      repos.requests.push(request);
      // By default the private address is the repository's own (loopback, never declared public).
      const secret = privateUrl ?? `${repos.origin}/secret`;
      const scripts = {
        '/repo/benign.js': benignScript(site),
        '/cdn/full.js': benignScript(site),
        ...Object.fromEntries(extra.map(({ id, selections }) => [`/repo/${id}.js`, benignScript(site, selections)])),
        ...(hostile ? Object.fromEntries(Object.entries(hostileScripts(secret)).map(([id, code]) => [`/repo/${id}.js`, code])) : {}),
      };
      if (request.path === '/repo/manifest.json') {
        const scrapers = [
          ...(base ? [
            { id: 'benign', name: 'Benign', filename: 'benign.js', supportedTypes: ['movie', 'tv'] },
            { id: 'full', name: 'Full Address', filename: `${repos.origin}/cdn/full.js`, supportedTypes: ['tv'] },
            { id: 'movies', name: 'Movies Only', filename: 'benign.js', supportedTypes: ['movie'] },
          ] : []),
          ...extra.map(({ id }) => ({ id, name: id, filename: `${id}.js` })),
          ...(hostile ? Object.keys(hostileScripts(secret)).map((id) => ({ id, name: `Hostile ${id}`, filename: `${id}.js` })) : []),
        ];
        return { status: 200, headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ name: 'Test Providers', version: '1.0.0', scrapers }) };
      }
      if (scripts[request.path]) return { status: 200, headers: { 'Content-Type': 'text/javascript' }, body: scripts[request.path] };
      return { status: 404, headers: { 'Content-Type': 'text/plain' }, body: 'not found' };
    },
  };
  return repos;
}

/** Starts the outside site and the repository on loopback ports. */
export async function serveProviderRepos(options = {}) {
  const outside = createOutsideSite(options);
  const siteServer = await serve(outside);
  const repos = createProviderRepos({ ...options, site: siteServer.url });
  const repoServer = await serve(repos);
  return {
    outside, repos, siteServer, repoServer,
    manifestUrl: `${repoServer.url}/repo/manifest.json?x=1`,
    close: async () => { await siteServer.close(); await repoServer.close(); },
  };
}
