import { describe, expect, it } from 'vitest';
import { countOf, openAccess, rows } from './testing.js';

const members = (file, groupId = 'g') =>
  rows(file, `SELECT stream_id, display_order FROM custom_group_channels WHERE group_id = '${groupId}' ORDER BY id`);

describe('custom groups', () => {
  it('creates groups in order, renames one and deletes one with its channels only', async () => {
    const { access, file, events, clock } = await openAccess();
    const first = await access.createCustomGroup('Sport');
    clock.now += 1000;
    const second = await access.createCustomGroup('News');
    await access.addChannelsToCustomGroup(first, ['a', 'b']);
    await access.addChannelsToCustomGroup(second, ['a']);
    await access.renameCustomGroup(second, 'Headlines');
    expect(rows(file, 'SELECT group_id, name, display_order, created_at FROM custom_groups ORDER BY display_order')).toEqual([
      { group_id: first, name: 'Sport', display_order: 0, created_at: clock.now - 1000 },
      { group_id: second, name: 'Headlines', display_order: 1, created_at: clock.now },
    ]);
    events.length = 0;

    await access.deleteCustomGroup(first);
    expect(rows(file, 'SELECT group_id FROM custom_groups')).toEqual([{ group_id: second }]);
    expect(rows(file, 'SELECT group_id, stream_id FROM custom_group_channels')).toEqual([{ group_id: second, stream_id: 'a' }]);
    expect(events).toEqual(['custom_group_channels:delete', 'custom_groups:delete']);
  });

  it.each([
    ['a channel added again keeps its place', '', [['a', 'b'], ['b', 'c']], [['a', 0], ['b', 1], ['c', 2]]],
    [
      'new channels follow the highest position, past rows without one',
      "('g', 'x', NULL, 0), ('g', 'y', 5, 0), ('g', 'z', NULL, 0), ('other', 'q', 9, 0)",
      [['w', 'v']],
      [['x', null], ['y', 5], ['z', null], ['w', 6], ['v', 7]],
    ],
    ['a channel repeated in one call gives one row', '', [['a', 'a', 'b', 'a']], [['a', 0], ['b', 1]]],
  ])('%s', async (_, existing, calls, expected) => {
    const { access, file, clock } = await openAccess();
    if (existing) {
      file.exec(`INSERT INTO custom_group_channels (group_id, stream_id, display_order, added_at) VALUES ${existing}`);
    }
    for (const streamIds of calls) await access.addChannelsToCustomGroup('g', streamIds);
    expect(members(file).map((row) => [row.stream_id, row.display_order])).toEqual(expected);
    expect(rows(file, "SELECT DISTINCT added_at FROM custom_group_channels WHERE added_at > 0")).toEqual(
      [{ added_at: clock.now }],
    );
  });

  it('reorders the listed channels and removes others, telling after each', async () => {
    const { access, file, events } = await openAccess();
    await access.addChannelsToCustomGroup('g', ['a', 'b', 'c', 'd']);
    await access.addChannelsToCustomGroup('other', ['a']);
    events.length = 0;

    await access.reorderCustomGroup('g', ['d', 'gone', 'a', 'd']);
    expect(members(file).map((row) => [row.stream_id, row.display_order])).toEqual([
      ['a', 2],
      ['b', 1],
      ['c', 2],
      ['d', 0],
    ]);
    await access.removeChannelsFromCustomGroup('g', ['a', 'c']);
    expect(members(file).map((row) => row.stream_id)).toEqual(['b', 'd']);
    expect(countOf(file, 'custom_group_channels')).toBe(3);
    expect(events).toEqual(['custom_group_channels:update', 'custom_group_channels:delete']);
  });
});
