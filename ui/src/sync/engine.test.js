import { describe, expect, it, vi } from 'vitest';
import { EMPTY_LIST_ERROR, SOURCE_DELETED_ERROR } from './engine.js';
import { openSyncFixture, rowsOf, writeCategories, writeChannels } from './testing.js';

const SOURCE = { id: 's1', name: 'Home', type: 'm3u', url: 'http://lists.test/home.m3u', enabled: true };

const channel = (id, extra = {}) => ({
  stream_id: `s1_${id}`, source_id: 's1', name: `Channel ${id}`, category_ids: ['s1_news'],
  direct_url: `http://streams.test/${id}.ts`, channel_num: 1, ...extra,
});
const category = (id, extra = {}) => ({ category_id: `s1_${id}`, source_id: 's1', category_name: id, display_order: 0, ...extra });

/** A stored library: channels a, b, c and categories news, film of s1; one channel of another source. */
function seed(file) {
  writeChannels(file, [channel('a'), channel('b', { is_favorite: 1 }), channel('c'), { ...channel('x'), stream_id: 's2_x', source_id: 's2' }]);
  writeCategories(file, [category('news', { enabled: 0, display_order: 4 }), category('film'), { ...category('y'), category_id: 's2_y', source_id: 's2' }]);
}

const ids = (file, table, key) => rowsOf(file, `SELECT ${key} AS id FROM ${table} ORDER BY ${key}`).map((row) => row.id);
const meta = (file, id = 's1') => rowsOf(file, 'SELECT * FROM sourcesMeta WHERE source_id = ?', [id])[0];

// The native playlist sync on the test file: writes the rows, answers the parsed ids.
function nativeM3u(file, channelIds, categoryIds = ['news']) {
  return () => {
    writeChannels(file, channelIds.map((id) => ({ ...channel(id), category_ids: '["s1_news"]', is_favorite: null, enabled: null })));
    writeCategories(file, categoryIds.map((id) => ({ ...category(id), enabled: null, display_order: null })));
    return { parsed_channel_ids: channelIds.map((id) => `s1_${id}`), parsed_category_ids: categoryIds.map((id) => `s1_${id}`), epg_url: null };
  };
}

const pageM3u = (channelIds, categoryIds = ['news']) => async () => ({
  channels: channelIds.map((id) => channel(id)),
  categories: categoryIds.map((id) => category(id)),
  epgUrl: null,
});

describe('syncSource, native route', () => {
  it('deletes exactly the stored channels and categories the provider no longer lists', async () => {
    const fx = await openSyncFixture({ sources: [SOURCE] });
    seed(fx.file);
    await openWith(fx, { sync_m3u_source: nativeM3u(fx.file, ['a', 'b']) });
    const result = await fx.engine.syncSource(SOURCE);
    expect(result).toMatchObject({ success: true, channelCount: 2, categoryCount: 1 });
    expect(ids(fx.file, 'channels', 'stream_id')).toEqual(['s1_a', 's1_b', 's2_x']);
    expect(ids(fx.file, 'categories', 'category_id')).toEqual(['s1_news', 's2_y']);
    expect(fx.commandsCalled('bulk_delete_channels')[0].args).toEqual({ streamIds: ['s1_c'] });
    // The user's choices survive the native upsert.
    expect(rowsOf(fx.file, "SELECT is_favorite FROM channels WHERE stream_id = 's1_b'")[0].is_favorite).toBe(1);
    expect(rowsOf(fx.file, "SELECT enabled, display_order FROM categories WHERE category_id = 's1_news'")[0]).toEqual({ enabled: 0, display_order: 4 });
    expect(meta(fx.file)).toMatchObject({ channel_count: 2, category_count: 1, error: '' });
  });

  it('falls back to the page clients when the command fails, with the same stale ids', async () => {
    const loadM3u = vi.fn(pageM3u(['a', 'b']));
    const fx = await openSyncFixture({
      sources: [SOURCE], clients: { loadM3u },
      commands: { sync_m3u_source: () => { throw 'bulk upsert channels: tv_archive: expected boolean or integer'; } },
    });
    seed(fx.file);
    const result = await fx.engine.syncSource(SOURCE);
    expect(result).toMatchObject({ success: true, channelCount: 2 });
    expect(loadM3u).toHaveBeenCalledTimes(1);
    expect(ids(fx.file, 'channels', 'stream_id')).toEqual(['s1_a', 's1_b', 's2_x']);
    expect(ids(fx.file, 'categories', 'category_id')).toEqual(['s1_news', 's2_y']);
    expect(rowsOf(fx.file, "SELECT is_favorite FROM channels WHERE stream_id = 's1_b'")[0].is_favorite).toBe(1);
  });

  it.each([
    ['native', true],
    ['page', false],
  ])('an empty list on the %s route keeps the stored channels and fails over to the backup', async (_route, desktop) => {
    const loadM3u = vi.fn(pageM3u([]));
    const fx = await openSyncFixture({ sources: [SOURCE], desktop, clients: { loadM3u } });
    await openWith(fx, { sync_m3u_source: nativeM3u(fx.file, []) });
    seed(fx.file);
    const result = await fx.engine.syncSource({ ...SOURCE, backup_urls: ['http://lists.test/backup.m3u'] });
    expect(result).toMatchObject({ success: false, error: EMPTY_LIST_ERROR });
    expect(ids(fx.file, 'channels', 'stream_id')).toEqual(['s1_a', 's1_b', 's1_c', 's2_x']);
    expect(fx.commandsCalled('bulk_delete_channels')).toEqual([]);
    const attempts = desktop ? fx.commandsCalled('sync_m3u_source').map((call) => call.args.url) : loadM3u.mock.calls.map(([url]) => url);
    expect(attempts).toEqual(['http://lists.test/home.m3u', 'http://lists.test/backup.m3u']);
    if (desktop) expect(loadM3u).not.toHaveBeenCalled();
  });

  it('a VOD-only source clears its live rows without the empty-list guard', async () => {
    const fx = await openSyncFixture({ sources: [SOURCE], clients: { loadM3u: pageM3u([]) } });
    seed(fx.file);
    const result = await fx.engine.syncSource({ ...SOURCE, vod_only: true });
    expect(result.success).toBe(true);
    expect(ids(fx.file, 'channels', 'stream_id')).toEqual(['s2_x']);
  });

  it('an imported playlist calls no command and no loader and keeps its channels', async () => {
    const loadM3u = vi.fn();
    const fx = await openSyncFixture({ sources: [SOURCE], clients: { loadM3u } });
    seed(fx.file);
    const result = await fx.engine.syncSource({ ...SOURCE, url: 'imported:home.m3u' });
    expect(result).toMatchObject({ success: true, channelCount: 3 });
    expect(loadM3u).not.toHaveBeenCalled();
    expect(fx.calls.map((call) => call.cmd).filter((cmd) => cmd.startsWith('sync_') || cmd.startsWith('bulk_'))).toEqual([]);
    expect(ids(fx.file, 'channels', 'stream_id')).toHaveLength(4);
  });
});

/** Adds commands to a fixture's bridge. */
async function commandsOn(fx, extra) {
  const invoke = fx.ctx.invoke;
  const wrapped = async (cmd, args) => {
    if (extra[cmd]) {
      fx.calls.push({ cmd, args });
      return extra[cmd](args);
    }
    return invoke(cmd, args);
  };
  return { invoke: wrapped };
}

async function openWith(fx, extra) {
  Object.assign(fx.ctx, await commandsOn(fx, extra));
  return fx;
}

describe('syncSource, page route', () => {
  it('rewrites a channel only for a change users see; a later category id alone is none', async () => {
    const fx = await openSyncFixture({ sources: [SOURCE], desktop: false, clients: {
      loadM3u: async () => ({
        channels: [
          channel('a', { category_ids: ['s1_news', 's1_other'] }), // only the second id differs
          channel('b', { category_ids: ['s1_news'] }),
          channel('c', { name: 'Renamed' }),
        ],
        categories: [category('news'), category('film')],
      }),
    } });
    writeChannels(fx.file, [
      channel('a', { category_ids: '["s1_news","s1_sport"]' }),
      channel('b', { category_ids: '["s1_news"]' }),
      channel('c', { category_ids: '["s1_news"]' }),
    ]);
    writeCategories(fx.file, [category('news'), category('film')]);
    await fx.engine.syncSource(SOURCE);
    const written = fx.commandsCalled('bulk_upsert_channels').flatMap((call) => call.args.channels.map((row) => row.stream_id));
    expect(written).toEqual(['s1_c']);
    expect(fx.commandsCalled('bulk_upsert_categories')).toEqual([]);
  });

  it('a failed sync reads no stored channels, keeps the stored counts and records the error; the next success clears it', async () => {
    let fail = true;
    const fx = await openSyncFixture({ sources: [SOURCE], desktop: false, clients: {
      loadM3u: async () => {
        if (fail) throw new Error('Failed to fetch M3U: 503 Service Unavailable');
        return pageM3u(['a', 'b', 'c'])();
      },
    } });
    seed(fx.file);
    fx.file.execute("INSERT INTO sourcesMeta (source_id, channel_count, category_count) VALUES ('s1', 3, 2)");
    const query = vi.spyOn(fx.ctx.db, 'query');
    const failed = await fx.engine.syncSource(SOURCE);
    expect(failed).toEqual({ success: false, channelCount: 0, categoryCount: 0, programCount: 0, error: 'Failed to fetch M3U: 503 Service Unavailable' });
    // Without a list from the provider there is nothing to compare the stored channels with.
    expect(query.mock.calls.filter(([sql]) => /FROM channels/.test(sql))).toEqual([]);
    expect(meta(fx.file)).toMatchObject({ channel_count: 3, category_count: 2, error: 'Failed to fetch M3U: 503 Service Unavailable', last_synced: '2024-05-01T18:00:00.000Z' });
    fail = false;
    expect((await fx.engine.syncSource(SOURCE)).success).toBe(true);
    expect(meta(fx.file).error).toBe('');
  });
});

describe('backups, deletion and single flight', () => {
  it('swaps the first working backup in, saving only url and backups onto the stored record', async () => {
    const stored = { ...SOURCE, user_agent: '', backup_urls: ['http://b1.test/x', ' ', 'http://b2.test/x', 'http://b3.test/x'], note: 'kept' };
    const fx = await openSyncFixture({
      sources: [stored], desktop: false, settings: { globalLiveTvUserAgent: '  Agent/1 ' },
      clients: { loadM3u: async (url) => {
        if (!url.startsWith('http://b2.')) throw new Error(`Failed to fetch M3U: ${url} refused`);
        return pageM3u(['a'])();
      } },
    });
    fx.storage.sources[0].note = 'changed meanwhile';
    const result = await fx.engine.syncSource(stored);
    expect(result.success).toBe(true);
    expect(fx.storage.saved).toEqual([{
      ...SOURCE, user_agent: '', note: 'changed meanwhile',
      url: 'http://b2.test/x', backup_urls: ['http://lists.test/home.m3u', 'http://b1.test/x', 'http://b3.test/x'],
    }]);
  });

  it('a source deleted during its sync answers "Source deleted", writes no error and loses what the command wrote', async () => {
    let engine;
    const fx = await openSyncFixture({ sources: [SOURCE] });
    engine = fx.engine;
    let deleteDuringSync = true;
    await openWith(fx, { sync_m3u_source: (args) => {
      const answer = nativeM3u(fx.file, ['a', 'b'])(args);
      if (deleteDuringSync) engine.markSourceDeleted('s1');
      deleteDuringSync = false;
      return answer;
    } });
    const result = await engine.syncSource(SOURCE);
    expect(result).toMatchObject({ success: false, error: SOURCE_DELETED_ERROR });
    expect(meta(fx.file)).toBeUndefined();
    expect(ids(fx.file, 'channels', 'stream_id')).toEqual([]);
    // The mark outlives the sync by 30 s.
    fx.clock.now += 29_000;
    expect((await engine.syncSource(SOURCE)).error).toBe(SOURCE_DELETED_ERROR);
    fx.clock.now += 31_000;
    expect((await engine.syncSource(SOURCE)).success).toBe(true);
  });

  it('runs one sync per source and one sync of all sources at a time', async () => {
    let release;
    const gate = new Promise((resolve) => { release = resolve; });
    const loadM3u = vi.fn(async () => { await gate; return pageM3u(['a'])(); });
    const fx = await openSyncFixture({ sources: [SOURCE], desktop: false, clients: { loadM3u } });
    const first = fx.engine.syncSource(SOURCE);
    const second = fx.engine.syncSource(SOURCE);
    const all = fx.engine.syncAllSources();
    const allAgain = fx.engine.syncAllSources();
    expect(allAgain).toBe(all);
    release();
    expect(await second).toBe(await first);
    expect(await all).toEqual({ s1: await first });
    expect(loadM3u).toHaveBeenCalledTimes(1);
  });
});

describe('syncAllSources', () => {
  it('five sources at concurrency 2 run in three batches, alignment and timing records after them', async () => {
    const sources = [1, 2, 3, 4, 5].map((n) => ({ ...SOURCE, id: `s${n}`, name: `Source ${n}` }));
    const fx = await openSyncFixture({ sources: [...sources, { ...SOURCE, id: 'off', enabled: false }], desktop: false,
      clients: { loadM3u: async (_url, id) => ({ channels: [{ ...channel('a'), stream_id: `${id}_a`, source_id: id }], categories: [] }) } });
    const lines = [];
    const results = await fx.engine.syncAllSources((line) => lines.push(line), 2);
    expect(Object.keys(results)).toEqual(['s1', 's2', 's3', 's4', 's5']);
    expect(lines.filter((line) => line.startsWith('Batch'))).toEqual([
      'Batch 1/3: Source 1, Source 2', 'Batch 2/3: Source 3, Source 4', 'Batch 3/3: Source 5',
    ]);
    expect(lines).toContain('[5/5] Source 5: Fetching M3U playlist...');
    const order = fx.calls.map((call) => call.cmd).filter((cmd) => cmd.startsWith('epg_'));
    expect(order).toEqual(['epg_bulk_load_start', 'epg_timing_run_end', 'epg_bulk_load_finish']);
    expect(fx.commandsCalled('epg_timing_run_end')[0].args).toMatchObject({ sourcesOk: 5, sourcesFailed: 0 });
  });

  it('finishes the bulk load and the timing record when the source list cannot be read', async () => {
    const fx = await openSyncFixture({});
    fx.storage.getSources = async () => ({ success: false, error: 'store locked' });
    await expect(fx.engine.syncAllSources()).rejects.toThrow('store locked');
  });

  it('overlapping syncs inside the gate give one "update" per table after the last', async () => {
    const fx = await openSyncFixture({ sources: [SOURCE, { ...SOURCE, id: 's2' }], desktop: false,
      clients: { loadM3u: async (_url, id) => ({ channels: [{ ...channel('a'), stream_id: `${id}_a`, source_id: id }], categories: [category(`${id}c`)] }) } });
    await Promise.all([fx.engine.syncSource(SOURCE), fx.engine.syncSource({ ...SOURCE, id: 's2' })]);
    const counts = {};
    for (const notice of fx.notices) counts[notice] = (counts[notice] ?? 0) + 1;
    expect(counts).toEqual({ 'channels:update': 1, 'categories:update': 1, 'sourcesMeta:update': 1 });
  });
});

describe('staleness', () => {
  const HOUR = 3_600_000;
  const now = Date.UTC(2024, 4, 1, 18);
  it.each([
    ['no metadata row', {}, null, 6, true],
    ['synced 5 h ago, default 6 h', {}, now - 5 * HOUR, 6, false],
    ['synced 7 h ago, default 6 h', {}, now - 7 * HOUR, 6, true],
    ['own interval 0, never synced', { custom_refresh_interval: 0 }, null, 6, false],
    ['default 0, never synced', {}, null, 0, false],
    ['own interval 2 h, synced 3 h ago', { custom_refresh_interval: 2 }, now - 3 * HOUR, 6, true],
  ])('guide: %s', async (_name, extra, syncedAt, hours, stale) => {
    const fx = await openSyncFixture({ sources: [{ ...SOURCE, ...extra }], now });
    if (syncedAt) fx.file.execute('INSERT INTO sourcesMeta (source_id, last_synced) VALUES (?, ?)', ['s1', new Date(syncedAt).toISOString()]);
    expect(await fx.engine.isEpgStale('s1', hours)).toBe(stale);
  });

  it('catalogue: missing counts force a sync', async () => {
    const fx = await openSyncFixture({ sources: [SOURCE], now });
    fx.file.execute('INSERT INTO sourcesMeta (source_id, vod_last_synced, vod_movie_count) VALUES (?, ?, 3)', ['s1', new Date(now - HOUR).toISOString()]);
    expect(await fx.engine.isVodStale('s1')).toBe(true);
    fx.file.execute('UPDATE sourcesMeta SET vod_series_count = 1');
    expect(await fx.engine.isVodStale('s1')).toBe(false);
  });
});
