// Scoreboards of one league as game records, and the live list's window and
// order over many leagues.
import { DEFAULT_LIVE_LEAGUES, DEFAULT_UPCOMING_LEAGUES, fetchSportsJson, scoreboardUrl } from '../client/index.js';
import { isLiveOrStarted, normalizeSportsEvent } from '../records/index.js';
import { batchPauseOverride } from './caches.js';

export const BATCH_SIZE = 5;
export const BATCH_PAUSE_MS = 5_000;
const FINISHED_KEPT_MS = 6 * 3_600_000;
const DAY_MS = 24 * 3_600_000;

async function loadScoreboard(key, url) {
  if (url === null) return [];
  const answer = await fetchSportsJson(url);
  if (!Array.isArray(answer?.events)) return [];
  return answer.events.map((raw) => normalizeSportsEvent(raw, key));
}

/** One day's scoreboard (the service's current day without `day`). A failure rejects. */
export function loadScoreboardForDay(key, day) {
  return loadScoreboard(key, scoreboardUrl(key, day === undefined ? {} : { day }));
}

/** The service's current day; any failure gives no games. */
export async function loadTodayScoreboard(key) {
  try {
    return await loadScoreboardForDay(key);
  } catch {
    return [];
  }
}

/** The games between two instants (UTC dates, both included); any failure gives no games. */
export async function loadScoreboardRange(key, from, to) {
  try {
    return await loadScoreboard(key, scoreboardUrl(key, { from, to }));
  } catch {
    return [];
  }
}

const startMs = (event) => new Date(event.startTime).getTime();

function isToday(instant, now) {
  const day = new Date(instant);
  return day.getFullYear() === now.getFullYear() && day.getMonth() === now.getMonth() && day.getDate() === now.getDate();
}

/** What a live list shows: games under way, today's scheduled games, and games finished that started in the last 6 hours. */
export function currentWindowFilter(events, now = new Date()) {
  return events.filter((event) => {
    if (event.status === 'live') return true;
    if (event.status === 'scheduled') return isToday(event.startTime, now);
    if (event.status === 'finished') return startMs(event) >= now.getTime() - FINISHED_KEPT_MS;
    return false;
  });
}

/** Sorts in place: games under way first, each part by start time. */
export function liveFirstSort(events) {
  const started = new Map(events.map((event) => [event, isLiveOrStarted(event)]));
  return events.sort((a, b) => (started.get(b) - started.get(a)) || (startMs(a) - startMs(b)));
}

const pause = (ms) => new Promise((resolve) => { setTimeout(resolve, ms); });

// Runs `work(key, batchIndex, batchCount)` over the keys, 5 at a time, pausing before every batch but the first.
async function inBatches(keys, work) {
  const batches = [];
  for (let i = 0; i < keys.length; i += BATCH_SIZE) batches.push(keys.slice(i, i + BATCH_SIZE));
  for (const [index, batch] of batches.entries()) {
    if (index > 0) await pause(batchPauseOverride() ?? BATCH_PAUSE_MS);
    await Promise.all(batch.map((key) => work(key, index, batches.length)));
  }
}

/**
 * Today's games of the leagues, fetched in paced batches, in the live list's
 * window and order. `previous` games stand for their leagues until those are
 * fetched; a league whose fetch fails ends with no games. `onProgress(events,
 * batchIndex, batchCount, completed, total)` follows each league.
 */
export async function fetchLeaguesInBatches(keys, onProgress, previous = []) {
  const byLeague = new Map();
  for (const event of previous) {
    const key = event.league?.id;
    if (!byLeague.has(key)) byLeague.set(key, []);
    byLeague.get(key).push(event);
  }
  const union = () => liveFirstSort(currentWindowFilter([...byLeague.values()].flat()));
  let completed = 0;
  await inBatches(keys, async (key, index, count) => {
    byLeague.set(key, await loadTodayScoreboard(key));
    completed += 1;
    onProgress?.(union(), index, count, completed, keys.length);
  });
  return union();
}

export function fetchLiveScores(keys, onProgress, previous = []) {
  return fetchLeaguesInBatches(keys ?? [...DEFAULT_LIVE_LEAGUES], onProgress, previous);
}

/** Only the given leagues again; without any, the previous games in the live window. */
export function fetchLiveScoresSubset(keys, previous = [], onProgress) {
  if (keys.length === 0) return Promise.resolve(liveFirstSort(currentWindowFilter(previous)));
  return fetchLeaguesInBatches(keys, onProgress, previous);
}

/** The scheduled games of the next `days` days, by start time. */
export async function fetchUpcomingEvents(days = 7, keys = DEFAULT_UPCOMING_LEAGUES) {
  const from = new Date();
  const to = new Date(from.getTime() + days * DAY_MS);
  const byLeague = new Map();
  await inBatches(keys, async (key) => {
    byLeague.set(key, await loadScoreboardRange(key, from, to));
  });
  const now = Date.now();
  return keys.flatMap((key) => byLeague.get(key) ?? [])
    .filter((event) => event.status === 'scheduled' && startMs(event) >= now && startMs(event) <= to.getTime())
    .sort((a, b) => startMs(a) - startMs(b));
}
