import { describe, expect, it, vi } from 'vitest';
import { openLibrary } from '../../test/libraryHarness.js';
import { markerKey, openStalkerCategory, parseMarker } from './stalkerSync.js';

const NOW = Date.UTC(2024, 4, 1, 12);
const MINUTE = 60_000;

function memoryStorage(entries = {}) {
  const map = new Map(Object.entries(entries));
  return { getItem: (key) => map.get(key) ?? null, setItem: (key, value) => map.set(key, String(value)), map };
}

async function portalCategory(rows) {
  const { db, file } = await openLibrary();
  const values = Array.from({ length: rows }, (_, i) => `('p_${i}', 'p', 'Film ${i}', '["p_vod_7"]')`);
  if (rows > 0) file.exec(`INSERT INTO vodMovies (stream_id, source_id, name, category_ids) VALUES ${values.join(', ')}`);
  // A neighbour whose id differs only where "_" stands must not be counted.
  file.exec(`INSERT INTO vodMovies (stream_id, source_id, name, category_ids) VALUES ('q', 'p', 'Other', '["pXvod_7"]')`);
  return db;
}

describe('the marker of a portal category', () => {
  it.each([
    ['1714564800000', { synced: true, legacy: true }],
    ['{"v":2,"ts":5}', { synced: true, legacy: false }],
    ['{"ts":5}', { synced: true, legacy: true }],
    ['{"v":2,"ts":5,"legacy":true}', { synced: true, legacy: true }],
    ['{"v":2,"ts":"5"}', { synced: false }],
    ['{"v":2,"ts":0}', { synced: false }],
    ['not json', { synced: false }],
    ['', { synced: false }],
  ])('%s reads as %j', (text, expected) => {
    expect(parseMarker(text)).toMatchObject(expected);
  });
});

describe('opening a portal category', () => {
  const open = async ({ rows, marker, cacheMinutes = 5, times = 1, resolving = false }) => {
    const db = await portalCategory(rows);
    const storage = memoryStorage(marker === undefined ? {} : { [markerKey('movie', 'p_vod_7')]: marker });
    const syncStalkerCategory = vi.fn(async () => 1);
    const outcomes = [];
    for (let i = 0; i < times; i += 1) {
      outcomes.push(await openStalkerCategory({ sourceId: 'p', categoryId: 'p_vod_7', type: 'movie' }, {
        db, storage, syncStalkerCategory, cacheMinutes, now: () => NOW + i * MINUTE, isResolving: () => resolving,
      }));
    }
    return { outcomes, syncStalkerCategory, storage };
  };
  const recentLegacy = String(NOW - MINUTE);

  it.each([
    ['a legacy marker over 14 rows loads once', { rows: 14, marker: recentLegacy, times: 2 }, ['synced', 'fresh']],
    ['a legacy marker over 15 rows stays fresh', { rows: 15, marker: recentLegacy, times: 2 }, ['fresh', 'fresh']],
    ['an empty category always loads', { rows: 0, marker: JSON.stringify({ v: 2, ts: NOW }), times: 1 }, ['synced']],
    ['a cache of 0 minutes loads every time', { rows: 20, marker: JSON.stringify({ v: 2, ts: NOW }), cacheMinutes: 0, times: 2 }, ['synced', 'synced']],
    ['an old marker loads', { rows: 20, marker: JSON.stringify({ v: 2, ts: NOW - 6 * MINUTE }), times: 1 }, ['synced']],
    ['resolving playback only shows what there is', { rows: 0, times: 1, resolving: true }, ['skipped']],
  ])('%s', async (_, scenario, expected) => {
    const { outcomes, syncStalkerCategory } = await open(scenario);
    expect(outcomes).toEqual(expected);
    expect(syncStalkerCategory).toHaveBeenCalledTimes(expected.filter((outcome) => outcome === 'synced').length);
  });

  it('keeps the heal mark when the load fails, so it is not forced again', async () => {
    const db = await portalCategory(3);
    const key = markerKey('movie', 'p_vod_7');
    const storage = memoryStorage({ [key]: String(NOW - MINUTE) });
    const failing = vi.fn(async () => { throw new Error('portal down'); });
    const deps = { db, storage, syncStalkerCategory: failing, cacheMinutes: 5, now: () => NOW };
    await expect(openStalkerCategory({ sourceId: 'p', categoryId: 'p_vod_7', type: 'movie' }, deps)).rejects.toThrow('portal down');
    expect(JSON.parse(storage.getItem(key))).toEqual({ v: 2, ts: NOW - MINUTE, legacy: true, heal: NOW });
    expect(await openStalkerCategory({ sourceId: 'p', categoryId: 'p_vod_7', type: 'movie' }, deps)).toBe('fresh');
  });
});
