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

describe('catch-up enrichment of a playlist from an Xtream account', () => {
  const CATCHUP = { url: 'http://xc.test', username: 'u', password: 'p' };
  const WITH_CATCHUP = { ...SOURCE, xtream_catchup: CATCHUP };
  // The page client answers ids prefixed with the source id; a stream of another list may come without.
  const streams = [
    { stream_id: 's1_500', name: 'Alpha', tv_archive: true },
    { stream_id: 's1_501', name: 'Beta', tv_archive: false },
    { stream_id: 's1_502', name: 'Gamma HD', tv_archive: true },
    { stream_id: 's1_77', name: 'Delta', tv_archive: true },
    { stream_id: 900, name: 'Epsilon', tv_archive: true },
  ];
  const xtreamClient = (overrides = {}) => vi.fn(() => ({
    getUserInfo: async () => ({ expiry_date: '1767225600', active_cons: '1', max_connections: '2' }),
    getLiveStreams: async () => streams,
    ...overrides,
  }));
  const url = (id) => `http://xc.test/live/u/p/${id}.ts`;

  it.each([
    ['its own id, prefix stripped, before its name', { xtream_stream_id: '500', name: 'Beta' }, { tv_archive: 1, xtream_stream_id: '500' }],
    ['the id of its URL before its name', { direct_url: url(501), name: 'Gamma HD', tv_archive: 1 }, { tv_archive: 0, xtream_stream_id: '501' }],
    ['an own id the account lacks: the URL is not asked, the name in any case decides',
      { xtream_stream_id: '999', direct_url: url(500), name: 'gamma hd' }, { tv_archive: 1, xtream_stream_id: '502' }],
    ['its name before its guide id', { name: 'BETA', epg_channel_id: '500' }, { tv_archive: 0, xtream_stream_id: '501' }],
    ['its guide id last', { name: 'Unknown', epg_channel_id: '77' }, { tv_archive: 1, xtream_stream_id: '77' }],
    ['an id without the prefix', { xtream_stream_id: '900' }, { tv_archive: 1, xtream_stream_id: '900' }],
  ])('matches a channel by %s', async (_name, fields, expected) => {
    const xtream = xtreamClient();
    const fx = await openSyncFixture({ clients: { xtream } });
    const given = { stream_id: 's1_x', source_id: 's1', ...fields };
    const [out] = await fx.engine.enrichM3uWithXtreamCatchup(WITH_CATCHUP, [given]);
    expect(out).toEqual({ ...given, ...expected });
    expect(xtream).toHaveBeenCalledWith({ baseUrl: 'http://xc.test', username: 'u', password: 'p', userAgent: undefined }, 's1');
  });

  it.each([
    ['a channel nothing matches', WITH_CATCHUP, {}],
    ['an account without a password', { ...SOURCE, xtream_catchup: { ...CATCHUP, password: '' } }, {}],
    ['a stream list that fails', WITH_CATCHUP, { getLiveStreams: async () => { throw new Error('HTTP 502'); } }],
  ])('keeps the list as it was for %s', async (_name, source, overrides) => {
    const fx = await openSyncFixture({ clients: { xtream: xtreamClient(overrides) } });
    const list = [{ stream_id: 's1_x', source_id: 's1', name: 'Nothing', tv_archive: 1 }];
    const out = await fx.engine.enrichM3uWithXtreamCatchup(source, list);
    expect(out).toEqual(list);
    expect(out[0]).toBe(list[0]);
  });

  it('the native route writes the matched channels back with their flags, keeping the rest of each row', async () => {
    const fx = await openSyncFixture({ sources: [WITH_CATCHUP], clients: { xtream: xtreamClient() } });
    const rows = [
      channel('a', { direct_url: url(500) }),
      channel('b', { direct_url: url(501), tv_archive: 1 }),
      channel('c'),
    ];
    writeChannels(fx.file, [channel('b', { is_favorite: 1 })]);
    await openWith(fx, { sync_m3u_source: () => {
      writeChannels(fx.file, rows.map((row) => ({ ...row, category_ids: '["s1_news"]', is_favorite: null })));
      return { parsed_channel_ids: ['s1_a', 's1_b', 's1_c'], parsed_category_ids: [], epg_url: null };
    } });
    const result = await fx.engine.syncSource(WITH_CATCHUP);
    expect(result.success).toBe(true);
    const written = fx.commandsCalled('bulk_upsert_channels').flatMap((call) => call.args.channels);
    expect(written.map((row) => [row.stream_id, row.xtream_stream_id, row.tv_archive, row.name, row.direct_url])).toEqual([
      ['s1_a', '500', 1, 'Channel a', url(500)],
      ['s1_b', '501', 0, 'Channel b', url(501)],
    ]);
    expect(rowsOf(fx.file, 'SELECT stream_id, xtream_stream_id, tv_archive, is_favorite FROM channels ORDER BY stream_id')).toEqual([
      { stream_id: 's1_a', xtream_stream_id: '500', tv_archive: 1, is_favorite: 0 },
      { stream_id: 's1_b', xtream_stream_id: '501', tv_archive: 0, is_favorite: 1 },
      { stream_id: 's1_c', xtream_stream_id: null, tv_archive: null, is_favorite: null },
    ]);
    expect(meta(fx.file)).toMatchObject({ max_connections: '2', active_cons: '1' });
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

  it.each([
    ['the source list cannot be read: none is started', 'store locked', [],
      (fx) => { fx.storage.getSources = async () => ({ success: false, error: 'store locked' }); }, () => {}],
    ['a run fails once started: it is finished after its timing record', 'status line refused',
      ['epg_bulk_load_start', 'epg_timing_run_end', 'epg_bulk_load_finish'], () => {},
      (line) => { if (line.startsWith('Batch')) throw new Error('status line refused'); }],
  ])('a failed run leaves no bulk load open; %s', async (_name, error, commands, breakFixture, onProgress) => {
    const fx = await openSyncFixture({ sources: [SOURCE], desktop: false, clients: { loadM3u: pageM3u(['a']) } });
    breakFixture(fx);
    await expect(fx.engine.syncAllSources(onProgress)).rejects.toThrow(error);
    expect(fx.calls.map((call) => call.cmd).filter((cmd) => cmd.startsWith('epg_'))).toEqual(commands);
    if (commands.length) expect(fx.commandsCalled('epg_timing_run_end')[0].args).toMatchObject({ sourcesOk: 0, sourcesFailed: 0 });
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
