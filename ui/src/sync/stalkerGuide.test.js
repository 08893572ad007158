import { describe, expect, it, vi } from 'vitest';
import { CHANNEL_CACHE_KEY, stalkerProgramRow } from './stalkerGuide.js';
import { openSyncFixture, rowsOf } from './testing.js';

const SOURCE = { id: 'st', name: 'Portal', type: 'stalker', url: 'http://portal.test/c/', mac: '00:1A:79:00:00:01', enabled: true };
const NOW = Date.UTC(2024, 4, 1, 18);
const HOUR = 3_600_000;
const local = (text) => new Date(text.replace(' ', 'T')).toISOString();
const channel = (id, extra = {}) => ({ stream_id: `st_${id}`, source_id: 'st', name: `Channel ${id}`, ...extra });
const entry = (startSeconds) => ({ name: 'News', descr: 'Daily', start_timestamp: startSeconds, stop_timestamp: startSeconds + 1800 });

// bulk_replace_programs on the test file: the source's programmes replaced.
const replacePrograms = (file) => ({
  bulk_replace_programs: ({ sourceId, programs }) => {
    file.execute('DELETE FROM programs WHERE source_id = ?', [sourceId]);
    for (const p of programs) {
      file.execute('INSERT INTO programs (id, stream_id, title, description, start, "end", source_id) VALUES (?, ?, ?, ?, ?, ?, ?)',
        [p.id, p.stream_id, p.title, p.description, p.start, p.end, p.source_id]);
    }
    return { inserted: programs.length, updated: 0, deleted: 0, duration_ms: 1 };
  },
});

async function guideFixture({ client = {}, pins = [], playback, ...options } = {}) {
  const stalker = vi.fn(() => client);
  const fx = await openSyncFixture({
    sources: [SOURCE], now: NOW, clients: { stalker }, commands: replacePrograms,
    playback: playback ?? (() => ({ resolving: false, lastStart: 0 })), ...options,
  });
  for (const [streamId, pin] of pins) {
    fx.file.execute('INSERT INTO epg_channel_overrides (stream_id, epg_source_id) VALUES (?, ?)', [streamId, pin]);
  }
  return fx;
}

const cached = (file) => JSON.parse(rowsOf(file, 'SELECT value FROM prefs WHERE key = ?', [CHANNEL_CACHE_KEY])[0]?.value ?? '{}');

describe('Stalker programme rows', () => {
  it.each([
    ['both local texts', { time: '2024-05-01 20:00:00', time_to: '2024-05-01 21:00:00', start_timestamp: 1, stop_timestamp: 2 },
      { start: local('2024-05-01 20:00:00'), end: local('2024-05-01 21:00:00'), seconds: Date.parse(local('2024-05-01 20:00:00')) / 1000 }],
    ['a valid start text with an invalid end text', { time: '2024-05-01 20:00:00', time_to: 'later', start_timestamp: 1714593600, stop_timestamp: 1714597200 },
      { start: '2024-05-01T20:00:00.000Z', end: '2024-05-01T21:00:00.000Z', seconds: 1714593600 }],
    ['timestamps only', { start_timestamp: '1714593600', stop_timestamp: '1714597200' },
      { start: '2024-05-01T20:00:00.000Z', end: '2024-05-01T21:00:00.000Z', seconds: 1714593600 }],
  ])('%s', (_name, program, { start, end, seconds }) => {
    expect(stalkerProgramRow({ name: 'News', ...program }, 'st_7', 'st')).toEqual({
      id: `st_7_${seconds}`, stream_id: 'st_7', title: 'News', description: '', start, end, source_id: 'st',
    });
  });

  it('has no row without usable times', () => {
    expect(stalkerProgramRow({ name: 'News', time: 'x' }, 'st_7', 'st')).toBeNull();
  });
});

describe('syncStalkerEpg', () => {
  it.each([
    ['no catch-up channel', [channel('1')], 24],
    ['the largest catch-up window', [channel('1', { tv_archive: 1, tv_archive_duration: 48 }), channel('2', { tv_archive: 1, tv_archive_duration: 72 }), channel('3', { tv_archive_duration: 100 })], 72],
    ['above a week', [channel('1', { tv_archive: 1, tv_archive_duration: 500 })], 168],
    ['zero hours', [channel('1', { tv_archive: 1, tv_archive_duration: 0 })], 1],
  ])('asks 72 hours ahead and the past window back: %s', async (_name, channels, hoursBack) => {
    const getEpg = vi.fn(async () => ({}));
    const fx = await guideFixture({ client: { getEpg } });
    expect(await fx.services.syncStalkerEpg(SOURCE, channels)).toBe(0);
    expect(getEpg).toHaveBeenCalledWith(72, hoursBack);
  });

  it('replaces the guide without the channels pinned to another feed, and frees the short-guide cache', async () => {
    const start = NOW / 1000;
    const getEpg = async () => ({ st_1: [entry(start), entry(start + 1800)], st_2: [entry(start)], st_3: [entry(start)], st_4: [entry(start)] });
    const getShortEpg = vi.fn(async () => []);
    const fx = await guideFixture({
      client: { getEpg, getShortEpg },
      pins: [['st_2', 'global_epg_l1'], ['st_3', 'st'], ['st_4', 'other']],
      settings: { globalEpgLinks: [{ id: 'l1', url: 'http://guide.test/a.xml', sourceIds: ['st'] }] },
      sources: [SOURCE, { id: 'other', type: 'm3u', url: 'http://lists.test/a.m3u' }],
    });
    fx.file.execute("INSERT INTO programs (id, stream_id, title, start, \"end\", source_id) VALUES ('old', 'st_9', 'Old', '2024-01-01T00:00:00Z', '2024-01-01T01:00:00Z', 'st')");
    await fx.services.syncStalkerShortEpg(SOURCE, [channel('1')]);
    expect(Object.keys(cached(fx.file))).toEqual(['st_1']);

    expect(await fx.services.syncStalkerEpg(SOURCE, [channel('1')])).toBe(3);
    expect(rowsOf(fx.file, 'SELECT id FROM programs ORDER BY id').map((row) => row.id))
      .toEqual([`st_1_${start}`, `st_1_${start + 1800}`, `st_3_${start}`]);
    expect(cached(fx.file)).toEqual({});
    // After a full import the channel is asked again at once.
    await fx.services.syncStalkerShortEpg(SOURCE, [channel('1')]);
    expect(getShortEpg).toHaveBeenCalledTimes(2);
  });

  it('keeps the stored guide when the portal fails or sends nothing usable', async () => {
    for (const getEpg of [async () => { throw new Error('portal down'); }, async () => ({ st_1: [{ name: 'No times' }] })]) {
      const fx = await guideFixture({ client: { getEpg } });
      fx.file.execute("INSERT INTO programs (id, stream_id, title, start, \"end\", source_id) VALUES ('old', 'st_1', 'Old', '2024-01-01T00:00:00Z', '2024-01-01T01:00:00Z', 'st')");
      expect(await fx.services.syncStalkerEpg(SOURCE, [channel('1')])).toBe(0);
      expect(rowsOf(fx.file, 'SELECT id FROM programs').map((row) => row.id)).toEqual(['old']);
    }
  });
});

describe('syncStalkerShortEpg', () => {
  it('asks a channel again only after three hours, or when forced', async () => {
    const getShortEpg = vi.fn(async () => [entry(NOW / 1000)]);
    const fx = await guideFixture({ client: { getShortEpg } });
    expect(await fx.services.syncStalkerShortEpg(SOURCE, [channel('1', { tv_archive_duration: 500 })])).toBe(1);
    expect(getShortEpg).toHaveBeenCalledWith('1', 10, 168);
    fx.clock.now += 2 * HOUR;
    const progress = vi.fn();
    expect(await fx.services.syncStalkerShortEpg(SOURCE, [channel('1')], null, progress)).toBe(0);
    expect(progress).toHaveBeenCalledWith(0, 0);
    expect(await fx.services.syncStalkerShortEpg(SOURCE, [channel('1')], null, undefined, true)).toBe(1);
    fx.clock.now += 3 * HOUR;
    await fx.services.syncStalkerShortEpg(SOURCE, [channel('1')]);
    expect(getShortEpg).toHaveBeenCalledTimes(3);
    expect(rowsOf(fx.file, 'SELECT stream_id FROM programs').map((row) => row.stream_id)).toEqual(['st_1']);
  });

  it('leaves out channels pinned to another feed', async () => {
    const getShortEpg = vi.fn(async () => []);
    const fx = await guideFixture({ client: { getShortEpg }, pins: [['st_2', 'other']], sources: [SOURCE, { id: 'other', type: 'm3u' }] });
    await fx.services.syncStalkerShortEpg(SOURCE, [channel('1'), channel('2')]);
    expect(getShortEpg.mock.calls.map(([id]) => id)).toEqual(['1']);
  });

  it('waits while a stream starts and for five seconds after the last start', async () => {
    const state = { resolving: true, lastStart: NOW + 1000 };
    let fx;
    const sleeps = [];
    const asked = [];
    const sleep = async (ms) => {
      sleeps.push(ms);
      fx.clock.now += ms;
      if (sleeps.length === 5) state.resolving = false;
    };
    fx = await guideFixture({
      client: { getShortEpg: async () => { asked.push(fx.clock.now); return []; } },
      playback: () => ({ ...state }), sleep,
    });
    await fx.services.syncStalkerShortEpg(SOURCE, [channel('1')]);
    expect(new Set(sleeps)).toEqual(new Set([200]));
    expect(asked).toHaveLength(1);
    expect(asked[0]).toBeGreaterThanOrEqual(state.lastStart + 5000);
    expect(asked[0]).toBeLessThan(state.lastStart + 5200);
  });

  it('re-queues a failing channel twice, then frees it for the next call', async () => {
    const getShortEpg = vi.fn(async (id) => {
      if (id === 'bad') throw new Error('timeout');
      return [entry(NOW / 1000)];
    });
    const fx = await guideFixture({ client: { getShortEpg } });
    const progress = vi.fn();
    expect(await fx.services.syncStalkerShortEpg(SOURCE, [channel('bad'), channel('good')], null, progress)).toBe(1);
    expect(getShortEpg.mock.calls.filter(([id]) => id === 'bad')).toHaveLength(3);
    expect(progress).toHaveBeenLastCalledWith(2, 2);
    expect(Object.keys(cached(fx.file))).toEqual(['st_good']);
    await fx.services.syncStalkerShortEpg(SOURCE, [channel('bad'), channel('good')]);
    expect(getShortEpg.mock.calls.filter(([id]) => id === 'bad')).toHaveLength(6);
    expect(getShortEpg.mock.calls.filter(([id]) => id === 'good')).toHaveLength(1);
  });

  it('keeps at most 15 requests in flight', async () => {
    let inFlight = 0;
    let most = 0;
    const getShortEpg = async () => {
      inFlight += 1;
      most = Math.max(most, inFlight);
      await new Promise((resolve) => setTimeout(resolve, 0));
      inFlight -= 1;
      return [];
    };
    const fx = await guideFixture({ client: { getShortEpg } });
    const channels = Array.from({ length: 40 }, (_, i) => channel(String(i)));
    const progress = vi.fn();
    await fx.services.syncStalkerShortEpg(SOURCE, channels, null, progress);
    expect(most).toBe(15);
    expect(progress).toHaveBeenCalledTimes(40);
  });
});
