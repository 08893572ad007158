import { describe, expect, it, vi } from 'vitest';
import { openLibrary } from '../test/libraryHarness.js';
import { DEFAULT_PHONE_REMOTE_CONFIG, mergePhoneRemoteConfig } from '../settings/phoneRemote.js';
import { createRemoteSync } from './remoteSync.js';

const NOW = Date.parse('2026-03-02T20:30:00Z');

const CHANNELS = [
  // stream_id, source, categories, name, extra columns
  ['f1', 's1', '["news"]', 'Zulu', { is_favorite: 1, fav_order: 2 }],
  ['f2', 's1', '["news"]', 'Yankee', { is_favorite: 1, fav_order: 1 }],
  ['f3', 's1', '["news"]', 'Bravo', { is_favorite: 1 }],
  ['f4', 's1', '["news"]', 'Alpha', { is_favorite: 1, enabled: 0 }],
  ['p1', 's1', '["sport"]', 'Sport C', { provider_order: 3, channel_num: 1 }],
  ['p2', 's1', '["sport"]', 'Sport A', { channel_num: 2 }],
  ['p3', 's1', '["sport"]', 'Sport B', { provider_order: 1, channel_num: 3 }],
  ['m1', 's1', '["movies"]', 'Movie One', { channel_num: 1 }],
  ['m2', 's1', '["movies"]', 'Movie Two', { channel_num: 2 }],
  ['m3', 's1', '["movies"]', 'Movie Three', { channel_num: 3 }],
];

async function setup({ sortOrder = 'provider', settings = {}, inputs = {}, sports = {} } = {}) {
  const { db, file } = await openLibrary();
  for (const [id, source, categories, name, extra] of CHANNELS) {
    const columns = { stream_id: id, source_id: source, category_ids: categories, name, enabled: 1, ...extra };
    const keys = Object.keys(columns);
    file.run(`INSERT INTO channels (${keys.join(', ')}) VALUES (${keys.map(() => '?').join(', ')})`, Object.values(columns));
  }
  for (const id of ['news', 'sport', 'movies']) {
    file.run('INSERT INTO categories (category_id, source_id, category_name, enabled) VALUES (?, ?, ?, 1)', [id, 's1', id]);
  }
  file.run("INSERT INTO custom_playlists (playlist_id, name, created_at) VALUES ('pl', 'Mine', 1)");
  file.run("INSERT INTO playlist_category_links (id, playlist_id, source_id, category_id, added_at) VALUES (4, 'pl', 's1', 'sport', 1)");
  file.run("INSERT INTO playlist_individual_channels (playlist_id, stream_id, parent_category_id, display_order, added_at) VALUES ('s1', 'm3', 'movies', 0, 1)");
  file.run("INSERT INTO programs (id, stream_id, title, start, \"end\") VALUES ('a', 'f1', 'Evening', '2026-03-02T20:00:00Z', '2026-03-02T22:00:00Z')");
  file.run("INSERT INTO programs (id, stream_id, title, start, \"end\") VALUES ('b', 'f1', 'Late', '2026-03-02T22:00:00Z', '2026-03-02T23:00:00Z')");
  // Overlapping entries on f2: the next programme is not the second row still running.
  for (const [id, title, start, end] of [['c', 'Ended', '19:00', '20:00'], ['d', 'First', '20:00', '22:00'], ['e', 'Overlap', '20:15', '21:00'], ['f', 'Later', '23:00', '23:30']]) {
    file.run('INSERT INTO programs (id, stream_id, title, start, "end") VALUES (?, ?, ?, ?, ?)', [id, 'f2', title, `2026-03-02T${start}:00Z`, `2026-03-02T${end}:00Z`]);
  }

  const sent = [];
  const state = {
    phoneRemoteConfig: mergePhoneRemoteConfig(DEFAULT_PHONE_REMOTE_CONFIG, {}),
    failoverAlwaysPlayPrimary: false,
    failoverKeepView: false,
    setPhoneRemoteConfig: vi.fn((partial) => { state.phoneRemoteConfig = mergePhoneRemoteConfig(state.phoneRemoteConfig, partial); }),
    setFailoverAlwaysPlayPrimary: vi.fn(),
    setFailoverKeepView: vi.fn(),
    ...settings,
  };
  const ops = {
    onPlayChannel: vi.fn(), onSendToSlot: vi.fn(), onSwitchLayout: vi.fn(), onSetEngineMode: vi.fn(), onSetVolume: vi.fn(),
    onRequestSportsRefresh: vi.fn(),
  };
  const counts = [];
  const sync = createRemoteSync({
    invoke: async (cmd, args) => { if (cmd === 'remote_ws_broadcast') sent.push(JSON.parse(args.payload)); },
    query: (sql, values) => db.query(sql, values),
    inputs: () => ({ activeView: 'none', categories: [], ...ops, ...inputs }),
    settings: () => state,
    sortOrder: () => sortOrder,
    recentIds: () => [],
    getSources: async () => ({ data: [{ id: 's1', name: 'Provider' }] }),
    storage: null,
    now: () => NOW,
    onCount: (count) => counts.push(count),
    sports: {
      getCachedLiveEvents: () => [],
      isLiveOrStarted: (event) => event.status === 'live',
      liveStatusText: () => '',
      isLiveCacheFresh: () => true,
      teamLinks: () => [],
      getGameStreams: async () => [],
      gameSearchQueries: () => [],
      ...sports,
    },
  });
  const guide = async (categoryId, search = '') => {
    sent.length = 0;
    await sync.handleCommand({ action: 'getGuide', categoryId, search });
    return sent.find((message) => message.type === 'guideData');
  };
  return { sync, sent, ops, state, counts, guide, db };
}

const ids = (message) => message.channels.map((channel) => channel.stream_id);

describe('the phone guide', () => {
  it.each([
    ['favourites: fav_order 1, 2, then by name; disabled left out', '__favorites__', 'provider', ['f2', 'f1', 'f3']],
    ['provider order 3, none, 1 gives 1, 3, then the one without', 'sport', 'provider', ['p3', 'p1', 'p2']],
    ['a playlist link lists its source category', '__plcat_4', 'number', ['p1', 'p2', 'p3']],
    ['playlist channels come first, even under "number"', 'movies', 'number', ['m3', 'm1', 'm2']],
    ['letters after "__plcat_" give an empty list', '__plcat_abc', 'provider', []],
    ['a link without a row gives an empty list', '__plcat_99', 'provider', []],
  ])('%s', async (_, categoryId, sortOrder, expected) => {
    const { guide } = await setup({ sortOrder });
    const message = await guide(categoryId);
    expect(message.categoryId).toBe(categoryId);
    expect(ids(message)).toEqual(expected);
  });

  it('carries the current and next programme with the time left', async () => {
    const { guide } = await setup();
    const { channels } = await guide('__favorites__');
    const [zulu, yankee] = ['f1', 'f2'].map((id) => channels.find((channel) => channel.stream_id === id));
    expect(zulu.current_program).toMatchObject({ title: 'Evening', progress_percent: 25, time_remaining: '1h 30m left' });
    expect(zulu.next_program).toEqual({ title: 'Late', start: '2026-03-02T22:00:00Z' });
    expect([yankee.current_program.title, yankee.next_program.title]).toEqual(['First', 'Later']);
  });

  it.each([
    ['a quote and a LIKE sign stay text', "Sport' OR 1=1 --", []],
    ['case does not matter', 'movie t', ['m2', 'm3']],
    ['a long search is cut to its first 200 characters', `movie${'x'.repeat(400)}`, []],
    ['blanks only answer as the category and repeat the blanks', '   ', ['m3', 'm1', 'm2']],
  ])('search: %s', async (_, search, expected) => {
    const { guide } = await setup({ sortOrder: 'number' });
    const message = await guide('movies', search);
    expect(message.search).toBe(search);
    expect(ids(message).sort()).toEqual([...expected].sort());
  });

  it('binds the cut search text instead of splicing it', async () => {
    const { sync, db } = await setup();
    const spy = vi.spyOn(db, 'query');
    await sync.handleCommand({ action: 'getGuide', categoryId: 'x', search: `a'${'b'.repeat(300)}` });
    const [sql, values] = spy.mock.calls.find(([text]) => text.includes('LIKE'));
    expect(sql).not.toContain("a'");
    expect(values[0]).toBe(`%a'${'b'.repeat(198)}%`);
  });
});

describe('phone commands', () => {
  it.each([
    ['volumeStep 5 at 198', { volume: 198 }, { action: 'volumeStep', delta: 5 }, 200],
    ['volumeStep -5 at 3', { volume: 3 }, { action: 'volumeStep', delta: -5 }, 0],
    ['volumeStep without a volume starts at 100', {}, { action: 'volumeStep', delta: 5 }, 105],
    ['setVolume passes the number', {}, { action: 'setVolume', volume: 40 }, 40],
    ['a text delta is ignored', { volume: 50 }, { action: 'volumeStep', delta: '5' }, undefined],
  ])('%s', async (_, inputs, message, expected) => {
    const { sync, ops } = await setup({ inputs });
    await sync.handleCommand(message);
    expect(ops.onSetVolume.mock.calls).toEqual(expected === undefined ? [] : [[expected]]);
  });

  it.each([
    ['text', 'oled'], ['a number', 5], ['null', null],
  ])('a config that is %s is ignored', async (_, config) => {
    const { sync, state } = await setup();
    await sync.handleCommand({ action: 'setRemoteConfig', config });
    expect(state.setPhoneRemoteConfig).not.toHaveBeenCalled();
  });

  it('plays a known channel with its category, a tuned number without one, and nothing for an unknown id', async () => {
    const { sync, ops } = await setup();
    await sync.handleCommand({ action: 'playChannel', channelId: 'nope' });
    await sync.handleCommand({ action: 'playChannel', channelId: 'p2', categoryId: 'sport' });
    await sync.handleCommand({ action: 'tuneChannelNumber', channelNum: 3 });
    expect(ops.onPlayChannel.mock.calls.map(([row, category]) => [row.stream_id, category])).toEqual([['p2', 'sport'], ['p3', undefined]]);
  });

  it('passes layout names on and sends slot picks with their channel row', async () => {
    const { sync, ops } = await setup();
    await sync.handleCommand({ action: 'switchMultiviewLayout', layout: 'grid' });
    await sync.handleCommand({ action: 'switchMultiviewLayout', layout: '' });
    await sync.handleCommand({ action: 'assignMultiview', slotIndex: 7, channelId: 'm1' });
    await sync.handleCommand({ action: 'assignMultiview', slotIndex: '7', channelId: 'm1' });
    expect(ops.onSwitchLayout.mock.calls).toEqual([['grid']]);
    expect(ops.onSendToSlot.mock.calls.map(([slot, row]) => [slot, row.stream_id])).toEqual([[7, 'm1']]);
  });
});

describe('phones connecting', () => {
  it('counts phones, and each connection sends the state, the favourites and the sports', async () => {
    const { sync, sent, counts } = await setup();
    await sync.handleClient({ event: 'connected' });
    await sync.handleClient({ event: 'connected' });
    await sync.handleClient({ event: 'disconnected' });
    await sync.handleClient({ event: 'disconnected' });
    await sync.handleClient({ event: 'disconnected' });
    expect(counts).toEqual([1, 2, 1, 0, 0]);
    // The favourites and the sports follow the state in the order their reads finish.
    const types = sent.map((message) => message.type);
    for (const reply of [types.slice(0, 3), types.slice(3)]) {
      expect(reply[0]).toBe('initialState');
      expect(reply.slice(1).sort()).toEqual(['guideData', 'sportsData']);
    }
    expect(sent[0]).toMatchObject({
      nowPlaying: null, volume: 100, muted: false, searchQuery: '',
      failoverSettings: { failoverAlwaysPlayPrimary: false, failoverKeepView: false, viewChannel: null },
      multiview: { layout: 'main', engine: 'hls', slots: [] },
    });
    expect(sent.find((message) => message.type === 'guideData').categoryId).toBe('__favorites__');
  });

  it.each([
    ['30 cached, none live: the first 15', 30, 0, 15],
    ['25 live: at most 20', 25, 25, 20],
  ])('sports: %s', async (_, cached, live, expected) => {
    const events = Array.from({ length: cached }, (__, i) => ({ id: `e${i}`, status: i < live ? 'live' : 'scheduled', league: { id: 'nba' } }));
    const { sync, sent, ops } = await setup({ sports: { getCachedLiveEvents: () => events, isLiveCacheFresh: () => false } });
    await sync.sendSportsData();
    expect(sent[0].events).toHaveLength(expected);
    expect(sent[0].events[0].status_text).toBe(live ? 'LIVE' : 'scheduled');
    expect(ops.onRequestSportsRefresh).toHaveBeenCalledTimes(1);
  });
});
