// A loopback XMLTV guide for the end-to-end tests: /guide.xml (plain),
// /guide.xml.gz (gzip) and /down (an HTML error page with status 200). The
// guide has `channels` channels ("ch1.tv", ...) with `programmes` programmes
// each, an hour apart from the hour before the start. With `near` it also
// carries NEAR_PLAYLIST_CHANNELS, named close to the loopback playlists'
// channels, for matching guides by name.
import { gzipSync } from 'node:zlib';
import { runWhenMain, serve } from './serve.mjs';

const H = 3_600_000;
const stamp = (ms) => `${new Date(ms).toISOString().replace(/[-:T]/g, '').slice(0, 14)} +0000`;
const escaped = (text) => text.replace(/&/g, '&amp;').replace(/</g, '&lt;');

// [id, display name]: "Loopback News" and "Loopback News HD" clean to one
// name, so a cleaned "UK: Loopback News HD" fits two feeds.
export const NEAR_PLAYLIST_CHANNELS = [
  ['news.uk', 'Loopback News'],
  ['news.hd', 'Loopback News HD'],
  ['sport.tv', 'Loopback Sport'],
  ['movies.extra', 'Loopback Movies Extra'],
];

export function guideXml({ channels = 3, programmes = 4, now = Date.now(), near = false } = {}) {
  const first = Math.floor(now / H) * H - H;
  const list = Array.from({ length: channels }, (_, i) => [`ch${i + 1}.tv`, `Channel ${i + 1}`, String(i + 1)]);
  if (near) for (const [id, name] of NEAR_PLAYLIST_CHANNELS) list.push([id, name, name]);
  const lines = ['<?xml version="1.0" encoding="UTF-8"?>', '<tv generator-info-name="kemra-fake">'];
  for (const [id, name] of list) {
    lines.push(`<channel id="${id}"><display-name>${escaped(name)}</display-name><icon src="http://logo.example/${id.replace(/\.tv$/, '')}.png"/></channel>`);
  }
  for (const [id, , label] of list) {
    for (let p = 0; p < programmes; p += 1) {
      const start = first + p * H;
      lines.push(`<programme start="${stamp(start)}" stop="${stamp(start + H)}" channel="${id}">`
        + `<title>Show ${p + 1} on ${escaped(label)}</title><desc>Episode ${p + 1} &amp; more</desc></programme>`);
    }
  }
  lines.push('</tv>', '');
  return lines.join('\n');
}

export function createXmltvFake(options = {}) {
  return {
    origin: '',
    requests: 0,
    handle({ path }) {
      this.requests += 1;
      const xml = guideXml(options);
      if (path === '/guide.xml') return { status: 200, headers: { 'Content-Type': 'application/xml' }, body: xml };
      if (path === '/guide.xml.gz') return { status: 200, headers: { 'Content-Type': 'application/gzip' }, body: gzipSync(xml) };
      if (path === '/down') return { status: 200, headers: { 'Content-Type': 'text/html' }, body: '<html><body>Service down</body></html>' };
      return { status: 404, headers: {}, body: 'not found' };
    },
  };
}

/** Serves the guide on loopback -> {url, fake, close}. */
export async function start(options = {}) {
  const fake = createXmltvFake(options);
  const server = await serve(fake);
  return { ...server, fake };
}

await runWhenMain(import.meta.url, start);
