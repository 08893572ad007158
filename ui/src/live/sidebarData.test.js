import { describe, expect, it } from 'vitest';
import { openLibrary } from '../test/libraryHarness.js';
import {
  favoriteTotal, loadCustomGroups, loadFavoriteCounts, loadIndividualRows, loadOwnerOrder,
} from './sidebarData.js';

const LIBRARY = `
  INSERT INTO channels (stream_id, source_id, category_ids, name, is_favorite) VALUES
    ('a', 's1', '["c1"]', 'A', 1), ('b', 's1', '["c1"]', 'B', 0), ('c', 's2', '["c2"]', 'C', 1), ('d', 's2', '["c2"]', 'D', 1);
  INSERT INTO custom_groups (group_id, name, display_order) VALUES ('g2', 'Second', 1), ('g1', 'First', 0), ('g3', 'Empty', 2);
  INSERT INTO custom_group_channels (group_id, stream_id, display_order) VALUES ('g1', 'a', 0), ('g1', 'c', 1), ('g2', 'b', 0);
  INSERT INTO playlist_individual_channels (playlist_id, stream_id, parent_category_id, display_order, added_at) VALUES
    ('p1', 'a', 'link:7', 0, 0), ('p1', 'gone', NULL, 1, 0);
`;

async function library(script = LIBRARY) {
  const { db, file } = await openLibrary();
  file.exec(script);
  return { query: (sql, values) => db.query(sql, values), file };
}

describe('the strip’s reads', () => {
  it('lists custom groups in order with their channel counts, and favourites per source', async () => {
    const { query } = await library();
    expect((await loadCustomGroups(query)).map(({ group_id, count }) => [group_id, count]))
      .toEqual([['g1', 2], ['g2', 1], ['g3', 0]]);
    const favorites = await loadFavoriteCounts(query);
    expect([...favorites]).toEqual([['s1', 1], ['s2', 2]]);
    expect([
      favoriteTotal(favorites, null),
      favoriteTotal(favorites, new Set(['s2'])),
      favoriteTotal(favorites, new Set()),
    ]).toEqual([3, 2, 0]);
  });

  it('reads hand-placed channels with their channel, also when the channel is gone', async () => {
    const { query } = await library();
    expect(await loadIndividualRows(query)).toEqual([
      { playlist_id: 'p1', parent_category_id: 'link:7', stream_id: 'a', channel_source_id: 's1', channel_category_ids: '["c1"]' },
      { playlist_id: 'p1', parent_category_id: null, stream_id: 'gone', channel_source_id: null, channel_category_ids: null },
    ]);
  });

  it.each([
    ['a saved list', '["s2","playlist:p1","s1"]', ['s2', 'playlist:p1', 's1']],
    ['unreadable JSON', '["s2",', null],
    ['JSON that is no list', '{"s1":1}', null],
    ['nothing saved', null, null],
  ])('reads the owner order from %s', async (_, value, expected) => {
    const { query, file } = await library('');
    if (value !== null) file.run('INSERT INTO prefs (key, value) VALUES (?, ?)', ['sidebar_sources_order', value]);
    expect(await loadOwnerOrder(query)).toEqual(expected);
  });
});
