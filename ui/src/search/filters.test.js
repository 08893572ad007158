import { describe, expect, it } from 'vitest';
import { openAccess } from '../library/access/testing.js';
import { loadSearchFilters, orderEntries } from './filters.js';
import { byFolder, markOf, selectAll, selectionFrom, toggleCategory, toggleEntry, toggleFolder } from './selection.js';

const memoryStorage = (values = {}) => ({ getItem: (key) => values[key] ?? null });
const SOURCES = [{ id: 's1', name: 'One' }, { id: 's2', name: 'Two' }, { id: 's3', name: 'Off', enabled: false }];

async function library() {
  const opened = await openAccess();
  opened.file.exec(`INSERT INTO categories (category_id, source_id, category_name, alias, enabled, display_order) VALUES
    ('news', 's1', 'News', NULL, 1, 2), ('art', 's1', 'Art', NULL, 1, 3), ('zoo', 's1', 'Zoo', NULL, 1, 1),
    ('gone', 's1', 'Hidden', NULL, 0, 0), ('film', 's2', 'Film', 'Movies', 1, 0)`);
  await opened.db.channels.bulkPut([
    { stream_id: 'n1', source_id: 's1', name: 'n1', category_ids: '["news","art"]' },
    { stream_id: 'n2', source_id: 's1', name: 'n2', category_ids: '["news"]', enabled: 0 },
    { stream_id: 'f1', source_id: 's2', name: 'f1', category_ids: '["film"]' },
    { stream_id: 'f2', source_id: 's2', name: 'f2', category_ids: '["film"]' },
  ]);
  const load = (options = {}) => loadSearchFilters((sql, values) => opened.db.query(sql, values), {
    sources: SOURCES, storage: memoryStorage(options.storage), categorySortOrder: options.categorySortOrder ?? 'default',
  });
  return { ...opened, load };
}

const counts = (entry) => entry.categories.map((c) => [c.category_name, c.channel_count]);

describe('the advanced search filters', () => {
  it('counts visible channels and hand-added rows, for a source’s categories and for links', async () => {
    const { access, load } = await library();
    const playlist = await access.createPlaylist('Mine');
    const link = await access.addCategoryToPlaylist(playlist, 's2', 'film');
    await access.addChannelsToCategory(playlist, `link:${link}`, ['n1']);
    await access.addChannelsToCategory(playlist, 'film', ['n2']);
    const custom = await access.addCustomCategoryToPlaylist(playlist, 'Picks');
    await access.addChannelsToCategory(playlist, `link:${custom}`, ['f1', 'x']);
    await access.addChannelsToCategory('s1', 'news', ['f2']);

    const entries = await load();
    expect(entries.map((entry) => entry.id)).toEqual(['s1', 's2', `playlist:${playlist}`]);
    expect(counts(entries[0])).toEqual([['Zoo', 0], ['News', 2], ['Art', 1]]);
    expect(counts(entries[1])).toEqual([['Movies', 2]]);
    expect(counts(entries[2])).toEqual([['Movies', 4], ['Picks', 2]]);
    expect(entries[2].categories.map((c) => [c.category_id, c.source_id])).toEqual([
      [`link:${link}`, `playlist:${playlist}`], [`link:${custom}`, `playlist:${playlist}`],
    ]);
  });

  it('lists categories alphabetically with pins first, unless the owner’s order was set by hand', async () => {
    const { load } = await library();
    const names = async (storage) => (await load({ categorySortOrder: 'alphabetical', storage }))[0].categories.map((c) => c.category_name);
    expect(await names({})).toEqual(['Art', 'News', 'Zoo']);
    expect(await names({ 'kemra:pinnedCategories': '["s1:zoo"]' })).toEqual(['Zoo', 'Art', 'News']);
    expect(await names({ 'kemra:customizedCategorySortOrders': '["s1"]' })).toEqual(['Zoo', 'News', 'Art']);
  });

  it('orders entries by the sidebar order, unknown ones last by name', () => {
    const entries = [{ id: 'b', name: 'B' }, { id: 'c', name: 'C' }, { id: 'a', name: 'A' }];
    expect(orderEntries(entries, ['c']).map((e) => e.id)).toEqual(['c', 'a', 'b']);
    expect(orderEntries(entries, null).map((e) => e.id)).toEqual(['b', 'c', 'a']);
  });
});

describe('the advanced search selection', () => {
  const entry = {
    id: 's1',
    categories: [{ category_id: 'a', folder_id: 'f' }, { category_id: 'b', folder_id: 'f' }, { category_id: 'c', folder_id: 'gone' }],
    folders: [{ folder_id: 'f', name: 'Folder' }],
  };
  const folderCats = byFolder(entry).folders[0].categories;

  it('selects an entry alone, and deselecting it drops its categories', () => {
    let s = selectionFrom([], ['a']);
    s = toggleEntry(s, entry);
    expect([[...s.entries], [...s.categories]]).toEqual([['s1'], ['a']]);
    s = toggleEntry(s, entry);
    expect([[...s.entries], [...s.categories]]).toEqual([[], []]);
  });

  it('selects the entry with a category, and marks partial and full selections', () => {
    let s = toggleCategory(selectionFrom([], []), entry, 'a');
    expect([...s.entries]).toEqual(['s1']);
    expect(markOf(s, entry.categories, true)).toEqual({ mark: 'partial', counter: '1/3' });
    expect(markOf(s, folderCats)).toEqual({ mark: 'partial', counter: '1/2' });
    s = toggleFolder(s, entry, folderCats);
    expect(markOf(s, folderCats)).toEqual({ mark: 'checked', counter: '2/2' });
    s = toggleFolder(s, entry, folderCats);
    expect(markOf(s, folderCats)).toEqual({ mark: 'none', counter: '2' });
    expect(markOf(s, entry.categories, true)).toEqual({ mark: 'checked', counter: '3' });
    expect(byFolder(entry).loose.map((c) => c.category_id)).toEqual(['c']);
    s = selectAll([entry]);
    expect([s.entries.size, s.categories.size]).toEqual([1, 3]);
  });
});
