// A loopback stand-in for addons of the Stremio addon protocol. Every addon
// lives under its own first path segment:
//   /<addon>/manifest.json
//   /<addon>/catalog/<type>/<id>[/<extra>].json     extra: "name=value&..." (values URI-encoded)
//   /<addon>/meta/<type>/<id>.json
//   /<addon>/stream/<type>/<id>.json
//   /<addon>/subtitles/<type>/<id>[/<extra>].json
// and beside them /images/<name>.svg (posters, backgrounds, logos) and
// /subs/<file>.srt (subtitle texts).
// Addons:
//   meta       "Fake Meta": catalogs "top", "year" and "imdbRating" for movies and series, with genre
//              (and, for "top", search and skip) extras and a `limit` extra; the meta of every title
//   cinemeta   "Cinemeta": the same catalogs and metas under the metadata addon's id, for the home rows
//   broken-meta "Broken Meta": a meta for any id, named with "❌" (an aggregator's error answer)
//   fast       "Fast Streams": streams at once, named as release names are
//   slow       "Slow Streams": streams after `slowMs` (default 300)
//   failing    "Failing Streams": HTTP 500 for every stream request
//   configured "Configured Streams": answers only with the query ?token=<token> (default "k123"),
//              401 without it, so a test sees that the query follows every address
//   subs       "Fake Subs": an English and a German subtitle for any id
// Stream addresses point at `mediaOrigin` (the media fake's clips). Every
// request is recorded as {method, path (still percent-encoded), query}.
import { runWhenMain, serve } from './serve.mjs';

export const GENRES = ['Action', 'Drama', 'Comedy', 'Sci-Fi & Fantasy'];
const MOVIE_COUNT = 60;

const pad = (n) => String(n).padStart(5, '0');
const svg = (label) => `<svg xmlns="http://www.w3.org/2000/svg" width="200" height="300"><rect width="200" height="300" fill="#334"/><text x="10" y="150" fill="#fff" font-size="16">${label}</text></svg>`;

function movie(n, origin) {
  return {
    id: `tt1${pad(n)}`,
    type: 'movie',
    name: `Fake Movie ${n}`,
    genres: [GENRES[n % GENRES.length]],
    year: 2000 + (n % 25),
    releaseInfo: String(2000 + (n % 25)),
    imdbRating: (5 + (n % 50) / 10).toFixed(1),
    poster: `${origin}/images/movie-${n}.svg`,
    background: `${origin}/images/movie-${n}-background.svg`,
    logo: `${origin}/images/movie-${n}-logo.svg`,
    description: `Fake film number ${n}.`,
    runtime: `${90 + n} min`,
    cast: ['Ada Example', 'Ben Sample'],
  };
}

function series(n, origin) {
  const id = `tt2${pad(n)}`;
  const videos = [];
  for (let season = 1; season <= 2; season += 1) {
    for (let episode = 1; episode <= 3; episode += 1) {
      videos.push({
        id: `${id}:${season}:${episode}`,
        season,
        episode,
        title: `Episode ${season}.${episode}`,
        released: `202${season}-0${episode}-15T00:00:00.000Z`,
        thumbnail: `${origin}/images/series-${n}-${season}-${episode}.svg`,
        overview: `Episode ${episode} of season ${season}.`,
      });
    }
  }
  return {
    id,
    type: 'series',
    name: `Fake Series ${n}`,
    genres: [GENRES[n % GENRES.length]],
    year: 2010 + n,
    releaseInfo: `${2010 + n}-`,
    imdbRating: (7 + n / 10).toFixed(1),
    poster: `${origin}/images/series-${n}.svg`,
    background: `${origin}/images/series-${n}-background.svg`,
    description: `Fake show number ${n}.`,
    videos,
  };
}

const CATALOG_IDS = ['top', 'year', 'imdbRating'];
const CATALOG_NAMES = { top: 'Popular', year: 'New', imdbRating: 'Featured' };

function catalogsOf(type) {
  return CATALOG_IDS.map((id) => {
    const extra = [{ name: 'genre', options: id === 'year' ? ['2024', '2023', '2022'] : GENRES, isRequired: id === 'year' }];
    if (id === 'top') extra.push({ name: 'search' }, { name: 'skip' });
    extra.push({ name: 'limit' });
    return { type, id, name: CATALOG_NAMES[id], extra, extraSupported: extra.map((entry) => entry.name) };
  });
}

const manifest = (id, name, resources, extra = {}) => ({
  id: `org.kemra.fake.${id}`,
  name,
  version: '1.0.0',
  description: `${name} for tests.`,
  resources,
  types: ['movie', 'series'],
  catalogs: [],
  idPrefixes: ['tt'],
  ...extra,
});

const MANIFESTS = {
  meta: manifest('meta', 'Fake Meta', ['catalog', { name: 'meta', types: ['movie', 'series'] }], {
    catalogs: [...catalogsOf('movie'), ...catalogsOf('series')],
  }),
  cinemeta: {
    ...manifest('cinemeta', 'Cinemeta', ['catalog', { name: 'meta', types: ['movie', 'series'] }], {
      catalogs: [...catalogsOf('movie'), ...catalogsOf('series')],
    }),
    id: 'com.linvo.cinemeta',
  },
  'broken-meta': manifest('broken-meta', 'Broken Meta', ['meta']),
  fast: manifest('fast', 'Fast Streams', [{ name: 'stream', types: ['movie', 'series'] }]),
  slow: manifest('slow', 'Slow Streams', ['stream']),
  failing: manifest('failing', 'Failing Streams', ['stream']),
  configured: manifest('configured', 'Configured Streams', ['stream']),
  subs: manifest('subs', 'Fake Subs', ['subtitles']),
};

const json = (value, extra = {}) => ({ status: 200, headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(value), ...extra });
const status = (code) => ({ status: code, headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ err: code }) });

/** "genre=Sci-Fi%20%26%20Fantasy&limit=50" -> {genre: "Sci-Fi & Fantasy", limit: "50"}. */
export function parseExtra(text) {
  const extra = {};
  for (const pair of String(text ?? '').split('&')) {
    const at = pair.indexOf('=');
    if (at <= 0) continue;
    extra[pair.slice(0, at)] = decodeURIComponent(pair.slice(at + 1));
  }
  return extra;
}

function streamsFor(addon, type, id, mediaOrigin) {
  const clip = (name) => `${mediaOrigin}/clips/${name}.ts`;
  const what = type === 'series' ? `episode ${id}` : `title ${id}`;
  if (addon === 'fast') {
    return [
      { name: 'Fast 4K', title: 'Movie 2160p DV HDR10 TrueHD Atmos 7.1 Remux', url: clip('testsrc2'), behaviorHints: { videoSize: 1_610_612_736, filename: 'movie.2160p.mkv', videoHash: 'abc123' } },
      { name: 'Fast HD', title: `1080p WEB-DL DD+ 5.1 x264 (${what})`, url: clip('smptebars'), behaviorHints: { videoSize: 524_288_000 } },
      { name: 'Fast Torrent', title: '720p WEBRip AAC', infoHash: '0123456789abcdef0123456789abcdef01234567', fileIdx: 2 },
    ];
  }
  if (addon === 'slow') return [{ name: 'Slow SD', title: '480p DVDRip', url: clip('rgbtestsrc') }];
  return [{ name: 'Configured', title: '1080p BluRay DTS-HD MA 5.1', url: clip('testsrc') }];
}

export function createAddonServer({ mediaOrigin = 'http://127.0.0.1:9', slowMs = 300, token = 'k123' } = {}) {
  const fake = {
    origin: 'http://127.0.0.1',
    requests: [],
    get paths() {
      return fake.requests.map((request) => request.path);
    },
    movies: () => Array.from({ length: MOVIE_COUNT }, (_, i) => movie(i + 1, fake.origin)),
    series: () => [1, 2, 3].map((n) => series(n, fake.origin)),
    /** Where an addon's manifest is, with the query it needs. */
    manifestUrl: (addon) => `${fake.origin}/${addon}/manifest.json${addon === 'configured' ? `?token=${token}` : ''}`,

    handle({ method = 'GET', path, query = {} }) {
      fake.requests.push({ method, path, query });
      const image = /^\/images\/([\w-]+)\.svg$/.exec(path);
      if (image) return { status: 200, headers: { 'Content-Type': 'image/svg+xml' }, body: svg(image[1]) };
      const subtitle = /^\/subs\/([\w.:-]+)\.srt$/.exec(path);
      if (subtitle) {
        return { status: 200, headers: { 'Content-Type': 'text/plain' }, body: `1\n00:00:01,000 --> 00:00:04,000\n${subtitle[1]}\n` };
      }
      const [, addon, rest] = /^\/([\w-]+)\/(.*)$/.exec(path) ?? [];
      if (!addon || !MANIFESTS[addon]) return status(404);
      if (addon === 'configured' && query.token !== token) return status(401);
      if (rest === 'manifest.json') return json(MANIFESTS[addon]);
      const resource = /^(catalog|meta|stream|subtitles)\/([^/]+)\/([^/]+?)(?:\/([^/]+))?\.json$/.exec(rest);
      if (!resource) return status(404);
      const [, kind, rawType, rawId, rawExtra] = resource;
      const type = decodeURIComponent(rawType);
      const id = decodeURIComponent(rawId);
      const extra = parseExtra(rawExtra);
      return fake.answer(addon, kind, type, id, extra);
    },

    answer(addon, kind, type, id, extra) {
      if (addon === 'cinemeta') return fake.answer('meta', kind, type, id, extra);
      if (kind === 'catalog' && addon === 'meta') return json(fake.catalog(type, id, extra));
      if (kind === 'meta' && addon === 'broken-meta') return json({ meta: { id, type, name: '\u274C AIOStreams error' } });
      if (kind === 'meta' && addon === 'meta') {
        const meta = [...fake.movies(), ...fake.series()].find((entry) => entry.id === id && entry.type === type);
        return meta ? json({ meta }) : status(404);
      }
      if (kind === 'stream' && addon === 'failing') return status(500);
      if (kind === 'stream' && ['fast', 'slow', 'configured'].includes(addon)) {
        return json({ streams: streamsFor(addon, type, id, mediaOrigin) }, addon === 'slow' ? { delayMs: slowMs } : {});
      }
      if (kind === 'subtitles' && addon === 'subs') {
        return json({
          subtitles: ['eng', 'ger'].map((lang) => ({ id: `${id}-${lang}`, lang, url: `${fake.origin}/subs/${encodeURIComponent(id)}.${lang}.srt` })),
        });
      }
      return status(404);
    },

    catalog(type, id, extra) {
      if (!CATALOG_IDS.includes(id)) return { metas: [] };
      let items = type === 'series' ? fake.series() : type === 'movie' ? fake.movies() : [];
      if (id === 'year' && extra.genre) items = items.filter((item) => String(item.year) === extra.genre);
      else if (extra.genre) items = items.filter((item) => item.genres.includes(extra.genre));
      if (id === 'imdbRating') items = [...items].sort((a, b) => Number(b.imdbRating) - Number(a.imdbRating));
      if (extra.search) items = items.filter((item) => item.name.toLowerCase().includes(extra.search.toLowerCase()));
      const skip = Number(extra.skip ?? 0) || 0;
      const limit = Number(extra.limit ?? 100) || 100;
      // Catalog rows carry no episode lists; the meta resource does.
      return { metas: items.slice(skip, skip + limit).map(({ videos: _videos, ...item }) => item) };
    },
  };
  return fake;
}

export async function startAddonServer(options) {
  const fake = createAddonServer(options);
  const served = await serve(fake);
  return { ...served, fake };
}

runWhenMain(import.meta.url, startAddonServer);
