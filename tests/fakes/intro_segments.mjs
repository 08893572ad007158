// A loopback stand-in for the intro segments service:
//   GET /segments?imdb_id=&season=&episode=
//     a known episode        -> {intro: {start_sec, end_sec}}
//     a known episode without an intro -> {intro: null}
//     anything else          -> 404
// `segments` maps "<imdb id>:<season>:<episode>" to {start, end} or null (no
// intro); the default knows one episode with an intro and one without. Every
// request is recorded with its path and query.
import { runWhenMain, serve } from './serve.mjs';

export const DEFAULT_SEGMENTS = Object.freeze({
  'tt0100100:1:2': { start: 5, end: 20 },
  'tt0100100:1:3': null,
});

const json = (status, value) => ({ status, headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(value) });

export function createIntroSegments({ segments = DEFAULT_SEGMENTS } = {}) {
  const fake = {
    origin: '',
    requests: [],
    segments: { ...segments },
    handle({ method, path, query }) {
      fake.requests.push({ method, path, query });
      if (method !== 'GET' || path !== '/segments') return json(404, { error: 'not found' });
      const key = `${query.imdb_id}:${query.season}:${query.episode}`;
      if (!Object.hasOwn(fake.segments, key)) return json(404, { error: 'unknown episode' });
      const segment = fake.segments[key];
      return json(200, { imdb_id: query.imdb_id, intro: segment ? { start_sec: segment.start, end_sec: segment.end } : null });
    },
  };
  return fake;
}

/** Serves a fresh fake -> {fake, port, url, close}. */
export async function startIntroSegments(options = {}) {
  const fake = createIntroSegments(options);
  const server = await serve(fake);
  return { fake, ...server };
}

await runWhenMain(import.meta.url, startIntroSegments);
