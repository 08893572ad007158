import { describe, expect, it } from 'vitest';
import { openAccess, rows } from '../../library/access/testing.js';
import { createFailoverGroupOperations } from './groupOperations.js';

const SOURCES = [{ id: 's1', enabled: true }, { id: 's2' }, { id: 'off', enabled: false }];

// stream id, source, enabled
const CHANNELS = [
  ['a', 's1', 1], ['b', 's1', 1], ['c', 's2', 1], ['d', 'off', 1], ['e', 's1', 0], ['f', 'unlisted', 1],
  ['x', 's1', 1], ['y', 's1', 1], ['z', 's2', 1], ['solo', 's1', 1],
];

async function setup({ sources = SOURCES, teamLinks = null, wrapDb = (db) => db } = {}) {
  const { db, file, access, events } = await openAccess();
  for (const [id, source, enabled] of CHANNELS) {
    file.run('INSERT INTO channels (stream_id, source_id, name, enabled, category_ids) VALUES (?, ?, ?, ?, ?)', [
      id, source, `Channel ${id}`, enabled, '["c1"]',
    ]);
  }
  let ids = 0;
  const groups = createFailoverGroupOperations({
    db: wrapDb(db),
    access,
    listSources: typeof sources === 'function' ? sources : async () => sources,
    now: () => 1000,
    newId: () => `g${++ids}`,
    translate: (key, values) => `${key}:${values.group}`,
    teamLinks,
  });
  return { groups, file, events };
}

const members = (file, group) =>
  rows(file, `SELECT stream_id, priority FROM failover_group_members WHERE group_id = '${group}' ORDER BY priority, id`)
    .map((row) => `${row.stream_id}${row.priority}`)
    .join(' ');
const ids = (channels) => channels.map((channel) => channel.stream_id);

async function groupOf(groups, streamIds, name = 'News') {
  const id = await groups.createFailoverGroup(name);
  for (const streamId of streamIds) await groups.addChannelToFailoverGroup(id, streamId);
  return id;
}

describe('failover group priorities', () => {
  it('stay dense through adds, removals, moves and reorders', async () => {
    const { groups, file } = await setup();
    const g1 = await groupOf(groups, ['a', 'b', 'c', 'x']);
    const g2 = await groupOf(groups, ['y'], 'Sport');
    const steps = [
      [() => groups.addChannelToFailoverGroup(g1, 'b'), 'a0 b1 c2 x3'],
      [() => groups.removeChannelFromFailoverGroup('b'), 'a0 c1 x2'],
      [() => groups.removeChannelFromFailoverGroup('a'), 'c0 x1'],
      [() => groups.removeChannelFromFailoverGroup('nowhere'), 'c0 x1'],
      [() => groups.addChannelToFailoverGroup(g1, 'a'), 'c0 x1 a2'],
      [() => groups.reorderFailoverGroup(g1, ['a', 'y', 'c', 'unknown', 'x']), 'a0 c1 x2'],
      [() => groups.moveChannelToFailoverGroup(g2, 'c'), 'a0 x1'],
    ];
    for (const [step, expected] of steps) {
      await step();
      expect(members(file, g1)).toBe(expected);
    }
    expect(members(file, g2)).toBe('y0 c1');
  });

  it('commits a removal only together with the renumbering of the rest', async () => {
    let failUpdates = false;
    const wrapDb = (db) => ({
      query: (sql, values) => db.query(sql, values),
      transaction: (...args) => db.transaction(...args),
      execute: (sql, values) => {
        if (failUpdates && sql.startsWith('UPDATE failover_group_members')) throw new Error('disk full');
        return db.execute(sql, values);
      },
    });
    const { groups, file, events } = await setup({ wrapDb });
    const g1 = await groupOf(groups, ['a', 'b', 'c']);
    events.length = 0;
    failUpdates = true;
    await expect(groups.removeChannelFromFailoverGroup('a')).rejects.toThrow('disk full');
    expect(members(file, g1)).toBe('a0 b1 c2');
    expect(events).toEqual([]);
  });

  it('reorders through the bulk priority update, writing only rows that move', async () => {
    const { groups, file, events } = await setup();
    const g1 = await groupOf(groups, ['a', 'b', 'c']);
    file.statements.length = 0;
    events.length = 0;
    await groups.reorderFailoverGroup(g1, ['a', 'c', 'b']);
    const updates = file.statements.filter((sql) => sql.startsWith('UPDATE failover_group_members'));
    expect(updates).toHaveLength(1);
    expect(updates[0].split('WHEN').length - 1).toBe(2);
    expect(events).toEqual(['failover_group_members:update']);
    expect(members(file, g1)).toBe('a0 c1 b2');
  });
});

describe('ALREADY_IN_GROUP', () => {
  it('names the other group and leaves both groups as they were', async () => {
    const { groups, file } = await setup();
    const g1 = await groupOf(groups, ['a', 'b']);
    const g2 = await groupOf(groups, ['c'], 'Sport');
    for (const attempt of [
      () => groups.addChannelToFailoverGroup(g2, 'b'),
      () => groups.addChannelsToFailoverGroup(g2, ['x', 'b']),
      () => groups.assertChannelsUngrouped(['x', 'b', 'c']),
      () => groups.createFailoverGroups([{ name: 'New', streamIds: ['y', 'b'] }]),
    ]) {
      await expect(attempt()).rejects.toMatchObject({
        code: 'ALREADY_IN_GROUP',
        existingGroupId: g1,
        existingGroupName: 'News',
        streamId: 'b',
        message: 'settings:failover.alreadyInGroup:News',
      });
    }
    expect([members(file, g1), members(file, g2)]).toEqual(['a0 b1', 'c0']);
    expect(rows(file, 'SELECT COUNT(*) AS n FROM failover_groups')[0].n).toBe(2);
    await expect(groups.assertChannelsUngrouped(['a', 'b', 'x'], g1)).resolves.toBeUndefined();
  });

  it('falls back to the group id when the group row is gone', async () => {
    const { groups, file } = await setup();
    file.run("INSERT INTO failover_group_members (group_id, stream_id, priority) VALUES ('lost', 'a', 0)");
    const g1 = await groups.createFailoverGroup('News');
    await expect(groups.addChannelToFailoverGroup(g1, 'a')).rejects.toMatchObject({
      existingGroupId: 'lost', existingGroupName: 'lost', message: 'settings:failover.alreadyInGroup:lost',
    });
  });

  it('fails a batch naming one channel twice before anything is written', async () => {
    const { groups, file } = await setup();
    const batch = [{ name: 'One', streamIds: ['a', 'b'] }, { name: 'Empty', streamIds: [] }, { name: 'Two', streamIds: ['c', 'a'] }];
    await expect(groups.createFailoverGroups(batch)).rejects.toMatchObject({
      code: 'ALREADY_IN_GROUP', existingGroupId: '', existingGroupName: 'Two', streamId: 'a',
    });
    expect(rows(file, 'SELECT COUNT(*) AS n FROM failover_groups')[0].n).toBe(0);
    expect(rows(file, 'SELECT COUNT(*) AS n FROM failover_group_members')[0].n).toBe(0);
  });
});

describe('failover group records', () => {
  it('creates batches, appends many and deletes', async () => {
    const { groups, file, events } = await setup();
    const made = await groups.createFailoverGroups([
      { name: 'One', streamIds: ['a', 'b'] }, { name: 'Skipped', streamIds: [] }, { name: 'Two', streamIds: ['c'] },
    ]);
    expect(made).toEqual(['g1', 'g2']);
    expect(events).toEqual(['failover_groups:add', 'failover_group_members:add']);
    expect(rows(file, 'SELECT group_id, name, created_at FROM failover_groups ORDER BY group_id')).toEqual([
      { group_id: 'g1', name: 'One', created_at: 1000 }, { group_id: 'g2', name: 'Two', created_at: 1000 },
    ]);
    await groups.addChannelsToFailoverGroup('g1', ['x', 'a', 'y', 'x']);
    expect(members(file, 'g1')).toBe('a0 b1 x2 y3');

    await groups.deleteFailoverGroup('g2');
    expect(rows(file, 'SELECT group_id FROM failover_groups')).toEqual([{ group_id: 'g1' }]);
    expect(members(file, 'g2')).toBe('');
    await expect(groups.deleteAllFailoverGroups()).resolves.toBe(1);
    await expect(groups.deleteAllFailoverGroups()).resolves.toBe(0);
    expect(rows(file, 'SELECT COUNT(*) AS n FROM failover_group_members')[0].n).toBe(0);
  });

  it('lists members and counts without disabled sources, counting members whose channel is gone', async () => {
    const { groups, file } = await setup();
    const g1 = await groupOf(groups, ['a', 'd', 'gone', 'e', 'f']);
    await groups.createFailoverGroup('Empty');
    await groups.renameFailoverGroup(g1, 'Renamed');
    file.run("INSERT INTO channels (stream_id, source_id, name) VALUES ('nameless', 's1', '')");
    await groups.addChannelToFailoverGroup(g1, 'nameless');
    expect(await groups.listFailoverGroups()).toEqual([
      { group_id: g1, name: 'Renamed', created_at: 1000, memberCount: 5 },
      { group_id: 'g2', name: 'Empty', created_at: 1000, memberCount: 0 },
    ]);
    const list = await groups.getFailoverGroupMembers(g1);
    expect(list.map((m) => `${m.stream_id}${m.priority}`)).toEqual(['a0', 'e3', 'f4']);
    expect(list[0]).toEqual({
      stream_id: 'a', priority: 0, name: 'Channel a', stream_icon: null, source_id: 's1', category_ids: ['c1'],
    });
  });
});

describe('the playback core lookups', () => {
  // Group order: a (primary), b, d (disabled source), e (disabled channel), gone (no row), f (source not listed), c.
  const ORDER = ['a', 'b', 'd', 'e', 'gone', 'f', 'c'];

  it.each([
    ['a', ['b', 'f', 'c']],
    ['b', ['f', 'c']],
    ['d', ['f', 'c']],
    ['f', ['c']],
    ['c', []],
    ['solo', []],
    ['unknown', []],
    ['', []],
  ])('next after %s', async (stream, expected) => {
    const { groups } = await setup();
    await groupOf(groups, ORDER);
    expect(ids(await groups.getNextFailoverChannels(stream))).toEqual(expected);
  });

  it('answers the primary, itself included, while its source is enabled', async () => {
    const { groups } = await setup();
    await groupOf(groups, ORDER);
    const primaries = await Promise.all(['a', 'c', 'gone', 'solo'].map((id) => groups.getFailoverPrimary(id)));
    expect(primaries.map((channel) => channel?.stream_id ?? null)).toEqual(['a', 'a', 'a', null]);
    const off = await setup({ sources: [{ id: 's1', enabled: false }] });
    await groupOf(off.groups, ['a', 'c']);
    expect(await off.groups.getFailoverPrimary('c')).toBeNull();
    expect(ids(await off.groups.getNextFailoverChannels('a'))).toEqual(['c']);
  });

  it('keeps every member when the source list cannot be read', async () => {
    const { groups } = await setup({ sources: async () => { throw new Error('no bridge'); } });
    await groupOf(groups, ['a', 'd', 'c']);
    expect(ids(await groups.getNextFailoverChannels('a'))).toEqual(['d', 'c']);
  });
});

describe('team links of a stream in no group', () => {
  const LINKS = [
    { league_id: 'L', team_id: 'T', stream_id: 'x', priority: 0 },
    { league_id: 'L', team_id: 'T', stream_id: 'ghost', channel_name: 'Ghost TV', source_id: 's2', priority: 2 },
    { league_id: 'L', team_id: 'T', stream_id: 'y', priority: 1 },
    { league_id: 'L', team_id: 'T', stream_id: 'e', priority: 3 },
    { league_id: 'L', team_id: 'T', stream_id: 'dead', source_id: 'off', priority: 4 },
    { league_id: 'L', team_id: 'T', stream_id: 'z' },
    { league_id: 'L', team_id: 'U', stream_id: 'solo', priority: 0 },
  ];
  const links = (on, load = async () => LINKS) => ({ isAutoSwapOn: () => on, loadLinks: load });

  it.each([
    ['x', ['z', 'y', 'ghost']],
    ['y', ['ghost']],
    ['solo', []],
    ['unlinked', []],
  ])('next after %s follows the team order', async (stream, expected) => {
    const { groups } = await setup({ teamLinks: links(true) });
    expect(ids(await groups.getNextFailoverChannels(stream))).toEqual(expected);
  });

  it('plays a link without a channel row as a minimal record, and the team first as primary', async () => {
    const { groups } = await setup({ teamLinks: links(true) });
    const [ghost] = await groups.getNextFailoverChannels('y');
    expect(ghost).toEqual({
      stream_id: 'ghost', name: 'Ghost TV', source_id: 's2', stream_icon: '', epg_channel_id: '', direct_url: '',
      category_ids: [], stream_type: 'live',
    });
    expect((await groups.getFailoverPrimary('y'))?.stream_id).toBe('x');
  });

  it('stays shut when auto-swap is off or the links fail to load, and a group wins over links', async () => {
    const off = await setup({ teamLinks: links(false) });
    expect(await off.groups.getNextFailoverChannels('x')).toEqual([]);
    expect(await off.groups.getFailoverPrimary('y')).toBeNull();
    const failing = await setup({ teamLinks: links(true, async () => { throw new Error('offline'); }) });
    expect(await failing.groups.getNextFailoverChannels('x')).toEqual([]);
    const grouped = await setup({ teamLinks: links(true) });
    await groupOf(grouped.groups, ['x', 'b']);
    expect(ids(await grouped.groups.getNextFailoverChannels('x'))).toEqual(['b']);
  });
});
