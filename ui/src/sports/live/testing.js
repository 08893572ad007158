// Test support for the live score tests: a scoreboard service faked at the
// client's request function, and game records built by hand.
import { vi } from 'vitest';

/** A game of `league` starting at `start` (Date) with `status`. */
export function game(id, league, start, status = 'scheduled') {
  return { id, league: { id: league, name: league.toUpperCase(), sport: 'x' }, startTime: start, status, title: id };
}

/**
 * The service: `answers[league]` is a list of games, a function of the
 * request count giving one, or 'fail' (the request rejects). Every request is
 * logged with the fake clock's time.
 */
export function fakeScoreboards(answers = {}) {
  const log = [];
  const fetchJson = vi.fn(async (url) => {
    const { league, range } = JSON.parse(url);
    const count = log.filter((entry) => entry.league === league).length;
    log.push({ league, range, at: Date.now() });
    const answer = answers[league];
    const value = typeof answer === 'function' ? answer(count) : answer;
    if (value === 'fail') throw new Error('unreachable');
    if (value === null) return null;
    return { events: value ?? [] };
  });
  return { fetchJson, log, answers };
}

// The client module with the requests answered by `fake()` and addresses that name the league.
export async function clientWith(importOriginal, fake) {
  return {
    ...await importOriginal(),
    scoreboardUrl: (league, { day, from, to } = {}) => JSON.stringify({ league, range: from !== undefined ? [from, to] : day ?? null }),
    fetchSportsJson: (url) => fake().fetchJson(url),
  };
}

/** Forgets the page-wide caches between tests. */
export function clearSportsCaches() {
  for (const name of ['__sportsCache', '__sportsCacheListeners', '__sportsFetching', '__sportsLeaguesCache', '__upcomingCache', '__upcomingFetching']) {
    delete window[name];
  }
}
