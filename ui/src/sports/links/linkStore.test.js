import { describe, expect, it } from 'vitest';
import { openLibrary } from '../../test/libraryHarness.js';
import { MemoryStorage } from '../../test/memoryStorage.js';
import { createLeagueAutoLinkConfigStore } from './autoLinkConfig.js';
import { createChannelSearch } from './candidates.js';
import { createTeamChannelLinksStore } from './linkStore.js';

const SOURCES = [{ id: 's1', enabled: true }, { id: 's2', enabled: false }];

async function openLinks({ rows = [], channels = [], teams = [] } = {}) {
  const { db, file } = await openLibrary();
  for (const row of rows) {
    file.run(
      'INSERT INTO team_channel_links (id, league_id, team_id, stream_id, channel_name, source_id, priority, auto, confidence, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)',
      [row.id, row.league_id ?? 'nba', row.team_id ?? '1', row.stream_id, row.channel_name ?? row.stream_id, 's1', row.priority ?? null, 0, 1, 1],
    );
  }
  for (const channel of channels) {
    file.run('INSERT INTO channels (stream_id, source_id, name, alias, category_ids, enabled) VALUES (?, ?, ?, ?, ?, ?)', [
      channel.stream_id, channel.source_id ?? 's1', channel.name, channel.alias ?? null, JSON.stringify(channel.category_ids ?? ['c1']), channel.enabled ?? 1,
    ]);
  }
  const clock = { now: 5000 };
  const channelSearch = createChannelSearch({ db, listSources: async () => SOURCES });
  const autoLinkConfigs = createLeagueAutoLinkConfigStore({ db, storage: new MemoryStorage() });
  const store = createTeamChannelLinksStore({
    db, now: () => clock.now, channelSearch, autoLinkConfigs, loadLeagueTeams: async () => teams,
  });
  const state = () => store.getState();
  const stored = () => file.run('SELECT id, stream_id, priority FROM team_channel_links ORDER BY league_id, team_id, priority, id');
  const held = (league = 'nba', team = '1') => (state().teamIndex[`${league}:${team}`] ?? []).map((row) => [row.stream_id, row.priority]);
  return { db, file, store, state, stored, held, clock };
}

const link = (stream, extra = {}) => ({ league_id: 'nba', team_id: '1', stream_id: stream, channel_name: `Ch ${stream}`, source_id: 's1', ...extra });
const twoLinks = [
  { id: 'nba:1:a', stream_id: 'a', priority: 0 },
  { id: 'nba:1:b', stream_id: 'b', priority: 1 },
];
const threeLinks = [...twoLinks, { id: 'nba:1:c', stream_id: 'c', priority: 2 }];

describe('team link ordering', () => {
  it.each([
    ['a second channel becomes backup 1', [twoLinks[0]], (s) => s.linkTeam(link('b')), [['a', 0], ['b', 1]]],
    ['a new channel given a taken priority comes after its holder', twoLinks, (s) => s.linkTeam(link('n', { priority: 0 })), [['a', 0], ['n', 1], ['b', 2]]],
    ['linking a linked channel again keeps its place', twoLinks, (s) => s.linkTeam(link('a', { priority: 5 })), [['a', 0], ['b', 1]]],
    ['slot 0 makes the channel primary', twoLinks, (s) => s.linkTeamAtSlot(link('n'), 0), [['n', 0], ['a', 1], ['b', 2]]],
    ['a slot beyond the end appends', twoLinks, (s) => s.linkTeamAtSlot(link('n'), 9), [['a', 0], ['b', 1], ['n', 2]]],
    ['a linked channel moves to its slot', threeLinks, (s) => s.linkTeamAtSlot(link('c'), 0), [['c', 0], ['a', 1], ['b', 2]]],
    ['removing the primary makes the first backup primary', threeLinks, (s) => s.unlinkTeamChannel('nba', '1', 'a'), [['b', 0], ['c', 1]]],
    ['a new primary, the others in their order', threeLinks, (s) => s.setPrimaryChannel('nba', '1', 'c'), [['c', 0], ['a', 1], ['b', 2]]],
    ['a primary that is not linked changes nothing', twoLinks, (s) => s.setPrimaryChannel('nba', '1', 'zz'), [['a', 0], ['b', 1]]],
    ['reordering: listed first, unknown ids ignored', threeLinks, (s) => s.reorderTeamLinks('nba', '1', ['c', 'zz', 'a']), [['c', 0], ['a', 1], ['b', 2]]],
    ['unlinking the team', threeLinks, (s) => s.unlinkTeam('nba', '1'), []],
  ])('%s', async (_, rows, act, expected) => {
    const { state, stored, held } = await openLinks({ rows });
    await act(state());
    expect(held()).toEqual(expected);
    expect(stored().map((row) => [row.stream_id, row.priority])).toEqual(expected);
  });

  it('linking again updates the name and score, and the moved channel keeps its own', async () => {
    const { state } = await openLinks({ rows: twoLinks });
    await state().linkTeam(link('b', { channel_name: 'Renamed', confidence: 0.7 }));
    await state().linkTeamAtSlot(link('a', { auto: 1, confidence: 0.2 }), 1);
    expect(state().teamIndex['nba:1'].map(({ stream_id: s, channel_name: n, confidence: c }) => [s, n, c]))
      .toEqual([['b', 'Renamed', 0.7], ['a', 'Ch a', 1]]);
  });

  it('quick writes of one team queue: none takes the same priority and none is lost', async () => {
    const { state, stored, held } = await openLinks({ rows: [twoLinks[0]] });
    await Promise.all([
      state().linkTeam(link('b')),
      state().linkTeam(link('c')),
      state().linkTeamAtSlot(link('d'), 0),
      state().unlinkTeamChannel('nba', '1', 'a'),
    ]);
    expect(held()).toEqual([['d', 0], ['b', 1], ['c', 2]]);
    expect(stored().map((row) => [row.stream_id, row.priority])).toEqual([['d', 0], ['b', 1], ['c', 2]]);
  });

  it('a league-wide unlink waits for the team writes before it, and later ones wait for it', async () => {
    const { state, stored } = await openLinks();
    const writes = [state().linkTeam(link('a')), state().unlinkLeague('nba'), state().linkTeam(link('b', { team_id: '2' }))];
    await Promise.all(writes);
    expect(stored()).toEqual([{ id: 'nba:2:b', stream_id: 'b', priority: 0 }]);
    expect(Object.keys(state().teamIndex)).toEqual(['nba:2']);
  });

  it('a team whose links did not change keeps its list object', async () => {
    const { state } = await openLinks({ rows: [...twoLinks, { id: 'nfl:9:x', league_id: 'nfl', team_id: '9', stream_id: 'x', priority: 0 }] });
    await state().ensureLoaded();
    const before = state().teamIndex;
    await state().linkTeam(link('c'));
    expect(state().teamIndex['nfl:9']).toBe(before['nfl:9']);
    expect(state().teamIndex['nba:1']).not.toBe(before['nba:1']);
  });
});

describe('legacy rows', () => {
  it('a row kept under the team key gets the id ending in its stream, and the old row goes', async () => {
    const { state, stored } = await openLinks({ rows: [{ id: 'nba:1', stream_id: 'old', priority: null }] });
    await state().ensureLoaded();
    expect(state().links.map((row) => [row.id, row.priority])).toEqual([['nba:1:old', 0]]);
    // a later write of the team waits for the rewrite
    await state().linkTeam(link('new'));
    expect(stored()).toEqual([
      { id: 'nba:1:old', stream_id: 'old', priority: 0 },
      { id: 'nba:1:new', stream_id: 'new', priority: 1 },
    ]);
  });
});

describe('failed writes', () => {
  // A legacy row without a stream stays as it is until the team's links are written.
  const rows = [{ id: 'nba:1', stream_id: null }, { id: 'nba:2:a', team_id: '2', stream_id: 'a', priority: 0 }];
  it.each([
    ['linkTeam', (s) => s.linkTeam(link('bad'))],
    ['bulkLink', (s) => s.bulkLink([{ ...link('x'), priority: 0 }, { ...link('bad', { team_id: '2' }), priority: 1 }])],
    ['unlinkTeam', (s) => s.unlinkTeam('nba', '2'), 'DELETE'],
  ])('%s rolls back whole and leaves the memory copy alone', async (_, act, on = 'INSERT') => {
    const { file, state, stored } = await openLinks({ rows });
    file.exec(`CREATE TRIGGER refuse BEFORE ${on} ON team_channel_links
      WHEN ${on === 'INSERT' ? 'NEW' : 'OLD'}.stream_id IN ('bad', 'a') BEGIN SELECT RAISE(ABORT, 'refused'); END;`);
    await state().ensureLoaded();
    const before = { links: state().links, rows: stored() };
    await expect(act(state())).rejects.toThrow(/refused/);
    expect(stored()).toEqual(before.rows);
    expect(state().links).toBe(before.links);
  });

  it('writes nothing and stays unloaded while the table cannot be read, and tries again later', async () => {
    const { db, state, stored } = await openLinks();
    const query = db.query.bind(db);
    db.query = async () => { throw new Error('locked'); };
    await state().linkTeam(link('a'));
    expect([state().loaded, state().loading, stored()]).toEqual([false, false, []]);
    db.query = query;
    await state().linkTeam(link('a'));
    expect(stored()).toHaveLength(1);
  });
});

describe('automatic linking of a league', () => {
  const teams = [
    { id: '1', name: 'Boston Celtics', shortName: 'Celtics' },
    { id: '2', name: 'Miami Heat', shortName: 'Heat' },
    { id: '3', name: 'Utah Jazz', shortName: 'Jazz' },
  ];
  const channels = [
    { stream_id: 'c1', name: 'Boston Celtics' },
    { stream_id: 'h1', name: 'Miami Heat HD' },
    { stream_id: 'h2', name: 'Heat Zone' },
    { stream_id: 'j1', name: 'Jazz Radio Lounge Extra' },
    { stream_id: 'off', name: 'Utah Jazz', enabled: 0 },
    { stream_id: 'other', name: 'Utah Jazz', source_id: 's2' },
  ];

  it('links the confident teams that have no link yet and offers the rest for review', async () => {
    const { state, stored } = await openLinks({ channels, teams, rows: [{ id: 'nba:1:mine', stream_id: 'mine', priority: 0 }] });
    const result = await state().autoLinkLeague('nba', {
      matchMode: 'both', minConfidence: 0.5, maxCandidatesPerTeam: 2, autoApply: true, sourceIds: [], categoryIds: [],
    });
    expect(result.autoLinked).toBe(1);
    expect(result.teamCount).toBe(3);
    expect(result.suggestions.map((s) => [s.team.id, s.best.channel.stream_id])).toEqual([['3', 'j1']]);
    expect(stored()).toEqual([
      { id: 'nba:1:mine', stream_id: 'mine', priority: 0 },
      { id: 'nba:2:h1', stream_id: 'h1', priority: 0 },
      { id: 'nba:2:h2', stream_id: 'h2', priority: 1 },
    ]);
    expect(state().teamIndex['nba:2'].map((row) => [row.auto, row.channel_name])).toEqual([[1, 'Miami Heat HD'], [1, 'Heat Zone']]);
  });

  it('without auto-apply only suggests, using the league\'s stored settings', async () => {
    const { state, stored } = await openLinks({ channels, teams });
    const result = await state().autoLinkLeague('nba');
    expect(result.autoLinked).toBe(0);
    expect(result.suggestions.map((s) => [s.team.id, s.candidates.length, s.autoAssign])).toEqual([
      ['1', 1, true], ['2', 2, true], ['3', 1, false],
    ]);
    expect(stored()).toEqual([]);
  });

  it('a league without teams gives nothing', async () => {
    const { state } = await openLinks({ channels });
    expect(await state().autoLinkLeague('nba')).toEqual({ suggestions: [], autoLinked: 0, teamCount: 0 });
  });
});
