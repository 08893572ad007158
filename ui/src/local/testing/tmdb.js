// A fake clock and fake timers for the TMDB client: sleeping moves the clock
// at once and records how long was asked for; timers run when a test says.
import { createMetadataServer } from '../../../../tests/fakes/metadata_server.mjs';
import { fetchFrom } from '../../test/fakeShellFetch.js';
import { createLocalTmdb } from '../tmdb.js';
import { memoryKv } from './store.js';

export const V3_KEY = '0123456789abcdef0123456789abcdef';
export const READ_TOKEN = 'eyJhbGciOiJIUzI1NiJ9.eyJhdWQiOiIxMjM0NTY3';

export const HEAT_MOVIES = [
  { id: 950, title: 'Heat', original_title: 'Heat', release_date: '1986-07-11', poster_path: '/heat86.jpg', vote_average: 5.1 },
  { id: 949, title: 'Heat', original_title: 'Heat', release_date: '1995-12-15', poster_path: '/heat.jpg', backdrop_path: '/heat-b.jpg',
    vote_average: 7.9, runtime: 170, external_ids: { imdb_id: 'tt0113277' }, overview: 'A crew and a cop.' },
  { id: 951, title: 'Heat Wave', original_title: 'Heat Wave', release_date: '1995-03-01', poster_path: '/wave.jpg' },
  { id: 952, title: 'Le Cercle rouge', original_title: 'Le Cercle rouge', release_date: '1970-10-20' },
];

export function fakeClock(start = 3_000_000_000) {
  const clock = {
    time: start,
    sleeps: [],
    now: () => clock.time,
    sleep: async (ms, signal) => {
      if (signal?.aborted) throw Object.assign(new Error('Cancelled'), { name: 'AbortError' });
      clock.sleeps.push(ms);
      clock.time += ms;
    },
  };
  return clock;
}

export function fakeTimers(clock) {
  const pending = [];
  return {
    pending,
    setTimeout: (fn, ms) => {
      const timer = { fn, at: clock.time + ms };
      pending.push(timer);
      return timer;
    },
    clearTimeout: (timer) => {
      const index = pending.indexOf(timer);
      if (index >= 0) pending.splice(index, 1);
    },
    // Moves the clock and runs every timer that is due by then.
    advance(ms) {
      clock.time += ms;
      for (const timer of [...pending].sort((a, b) => a.at - b.at)) {
        if (timer.at <= clock.time) {
          pending.splice(pending.indexOf(timer), 1);
          timer.fn();
        }
      }
    },
  };
}

export function tmdbOverFake({ movies = HEAT_MOVIES, shows = [], kv = memoryKv(), language = 'en-US' } = {}) {
  const fake = createMetadataServer({ tmdbTokens: [READ_TOKEN], tmdbKeys: [V3_KEY], movies, shows });
  const served = fetchFrom(fake);
  const clock = fakeClock();
  const timers = fakeTimers(clock);
  const tmdb = createLocalTmdb({
    fetch: served.fetch, apiBase: () => 'http://tmdb.test', imageBase: () => 'http://img.test', language: () => language, kv,
    clock, timers,
  });
  return { fake, served, clock, timers, tmdb, kv };
}
