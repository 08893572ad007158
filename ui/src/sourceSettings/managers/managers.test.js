import { describe, expect, it } from 'vitest';
import { dumpFile } from '../../test/libraryHarness.js';
import { openAccess, rows } from '../../library/access/testing.js';
import { dbEvents } from '../../library/events.js';
import {
  buildCategoryEntries, categorySavePlan, moveSelectedToTop, setShownEnabled, shownCategories,
} from './categoryList.js';
import { addFilterWord, buildChannelEntries, channelLabel, shownChannels } from './channelList.js';
import { committedName, removeFilterWords, sortByName, swapWithShownNeighbour } from './sorting.js';
import { loadCategoryRows, loadChannelRows, saveCategoryPlan, saveChannelPlan } from './store.js';

const categories = [
  { category_id: 's1_3', category_name: 'Sports', display_order: 0 },
  { category_id: 's1_1', category_name: 'News', display_order: 2, alias: 'World news' },
  { category_id: 's1_2', category_name: 'Éducation', display_order: 1, enabled: 0 },
];

describe('the category list', () => {
  it('follows the stored order, or the names when locked alphabetical', () => {
    expect(buildCategoryEntries({ categories }).map((e) => e.name)).toEqual(['Sports', 'Éducation', 'World news']);
    const locked = buildCategoryEntries({ categories, alphabetical: true });
    expect(locked.map((e) => [e.name, e.displayOrder])).toEqual([['Éducation', 0], ['Sports', 1], ['World news', 2]]);
    expect(locked[0].enabled).toBe(false);
  });

  it('shows links after its own categories, named by the link, the linked alias or its name', () => {
    const list = buildCategoryEntries({
      categories: [],
      links: [{ id: 7, category_id: 's2_1', custom_name: null, display_order: 0 }, { id: 8, category_id: 'gone', custom_name: 'Mine', display_order: 1 }],
      linked: new Map([['s2_1', { category_name: 'Film', alias: 'Movies' }]]),
    });
    expect(list.map((e) => [e.id, e.name, e.sourceName])).toEqual([['link:7', 'Movies', 'Movies'], ['link:8', 'Mine', 'gone']]);
  });

  it('"Select All" under a search enables only the matching categories', () => {
    const list = buildCategoryEntries({ categories: categories.map((c) => ({ ...c, enabled: 0 })) });
    const shown = shownCategories(list, { search: 'SPO' });
    expect(setShownEnabled(list, shown, true).map((e) => [e.name, e.enabled])).toEqual([
      ['Sports', true], ['Éducation', false], ['World news', false],
    ]);
  });

  it('a name equal to the provider\'s, or empty, keeps no own name', () => {
    expect(committedName('  News ', 'News')).toBe('');
    expect(committedName('', 'News')).toBe('');
    expect(committedName(' Headlines ', 'News')).toBe('Headlines');
    const list = buildCategoryEntries({ categories, pending: { s1_1: committedName('News', 'News') } });
    expect(categorySavePlan(list, { s1_1: '' }).categories.find((c) => c.categoryId === 's1_1')).toEqual({
      categoryId: 's1_1', enabled: true, displayOrder: 2, folderId: null, alias: null,
    });
    expect(categorySavePlan(list, {}).categories[0]).not.toHaveProperty('alias');
  });

  it('moves the selected entries to the top in their order and sorts by number value', () => {
    const list = buildCategoryEntries({ categories });
    expect(moveSelectedToTop(list, new Set(['s1_1', 's1_2'])).map((e) => e.id)).toEqual(['s1_2', 's1_1', 's1_3']);
    const numbered = [{ name: 'Channel 10' }, { name: ' channel 9' }, { name: 'Channel 1' }];
    expect(sortByName(numbered, (e) => e.name).map((e) => e.name)).toEqual(['Channel 1', ' channel 9', 'Channel 10']);
  });
});

describe('the channel list', () => {
  const channels = [
    { stream_id: 'a', name: 'Alpha', channel_num: 3, provider_order: 1 },
    { stream_id: 'b', name: 'Beta', channel_num: 1, provider_order: 3 },
    { stream_id: 'c', name: 'Gamma', channel_num: null, provider_order: 2, display_order: 0 },
    { stream_id: 'd', name: 'Delta', channel_num: 2, provider_order: null, enabled: 0 },
  ];
  const ids = (list) => list.map((e) => e.streamId);

  it('puts the custom order first, then display order, then the sort field, then names', () => {
    expect(ids(buildChannelEntries({ channels }))).toEqual(['c', 'b', 'd', 'a']);
    expect(ids(buildChannelEntries({ channels, sortOrder: 'provider' }))).toEqual(['c', 'a', 'b', 'd']);
    expect(ids(buildChannelEntries({ channels, customOrder: ['d', 'a'] }))).toEqual(['d', 'a', 'c', 'b']);
  });

  it('moving up in a filtered view swaps with the shown neighbour across hidden channels', () => {
    const list = buildChannelEntries({ channels: channels.map((c) => ({ ...c, display_order: null })) });
    expect(ids(list)).toEqual(['b', 'd', 'a', 'c']);
    const shown = ids(shownChannels(list, { hideDisabled: true }));
    expect(shown).toEqual(['b', 'a', 'c']);
    const moved = swapWithShownNeighbour(list, shown, 'a', -1, (e) => e.streamId);
    expect(ids(moved)).toEqual(['a', 'd', 'b', 'c']);
    expect(moved.map((e) => e.displayOrder)).toEqual([0, 1, 2, 3]);
  });

  it('searches name and alias, ignoring case', () => {
    const list = buildChannelEntries({ channels, pending: { a: 'First' } });
    expect(ids(shownChannels(list, { search: 'fir' }))).toEqual(['a']);
    expect(ids(shownChannels(list, { search: 'GAM' }))).toEqual(['c']);
  });

  it.each([
    ['US | News', ['US | '], '', 'News', 'US | News'],
    ['us | News', ['US | '], '', 'News', 'us | News'],
    ['Sports (HD)', ['(HD)'], '', 'Sports', 'Sports (HD)'],
    ['A.*B', ['.*'], '', 'AB', 'A.*B'],
    ['Plain', ['x'], '', 'Plain', null],
    ['Plain', [], 'Mine', 'Mine', 'Plain'],
  ])('%s with %j and alias %j shows %j (%s)', (name, words, alias, text, original) => {
    expect(channelLabel({ name, alias }, words)).toEqual({ text, original });
  });

  it('stores filter words trimmed, once, never empty', () => {
    expect(addFilterWord(['US'], '  UK | ')).toEqual(['US', 'UK |']);
    expect(addFilterWord(['US'], ' US ')).toEqual(['US']);
    expect(addFilterWord(['US'], '   ')).toEqual(['US']);
    expect(removeFilterWords('xXx', ['X'])).toBe('');
  });
});

const LIBRARY = `
  INSERT INTO categories (category_id, source_id, category_name, enabled, display_order) VALUES
    ('s1_1', 's1', 'News', 1, 0), ('s1_2', 's1', 'Film', 1, 1);
  INSERT INTO channels (stream_id, source_id, category_ids, name, enabled) VALUES
    ('s1_a', 's1', '["s1_1"]', 'Alpha', 1), ('s1_b', 's1', '["s1_1"]', 'Beta', 1), ('s1_c', 's1', '["s1_1","s1_2"]', 'Gamma', 1),
    ('s1_z', 's1', '["s1_2"]', 'Zulu', 1);
  INSERT INTO playlist_individual_channels (playlist_id, stream_id, parent_category_id, display_order, added_at) VALUES
    ('s1', 's1_b', 's1_1', 0, 1);
`;

describe('saving the managers', () => {
  async function setUp() {
    const opened = await openAccess();
    opened.file.exec(LIBRARY);
    const deps = { db: opened.db, access: opened.access, notify: (table, type) => dbEvents.notify(table, type), now: () => 5 };
    return { ...opened, deps };
  }

  it('writes a channel order as a row per channel, with the enabled flags, names and filter words', async () => {
    const { deps, file, db } = await setUp();
    const loaded = await loadChannelRows(db, { categoryId: 's1_1', sourceId: 's1' });
    expect(loaded.customOrder).toEqual(['s1_b']);
    const list = buildChannelEntries({ channels: loaded.channels, customOrder: loaded.customOrder })
      .map((e) => (e.streamId === 's1_c' ? { ...e, enabled: false } : e));
    await saveChannelPlan(deps, {
      list, pending: { s1_a: 'First' }, orderChanged: true, filterWords: ['US |'], ownerId: 's1', categoryId: 's1_1', isLink: false,
    });
    expect(rows(file, 'SELECT stream_id, display_order, added_at FROM playlist_individual_channels ORDER BY display_order')).toEqual([
      { stream_id: 's1_b', display_order: 0, added_at: 5 },
      { stream_id: 's1_a', display_order: 1, added_at: 5 },
      { stream_id: 's1_c', display_order: 2, added_at: 5 },
    ]);
    expect(rows(file, "SELECT stream_id, alias, enabled FROM channels WHERE stream_id IN ('s1_a', 's1_c') ORDER BY stream_id")).toEqual([
      { stream_id: 's1_a', alias: 'First', enabled: 1 },
      { stream_id: 's1_c', alias: null, enabled: 0 },
    ]);
    expect(rows(file, "SELECT filter_words FROM categories WHERE category_id = 's1_1'")).toEqual([{ filter_words: '["US |"]' }]);
  });

  it('a failing write leaves nothing half saved', async () => {
    const { deps, file, db } = await setUp();
    file.exec(`CREATE TRIGGER no_order BEFORE INSERT ON playlist_individual_channels
      BEGIN SELECT RAISE(ABORT, 'order is locked'); END;`);
    const before = dumpFile(file);
    const loaded = await loadChannelRows(db, { categoryId: 's1_1', sourceId: 's1' });
    const list = buildChannelEntries({ channels: loaded.channels }).map((e) => ({ ...e, enabled: false }));
    await expect(saveChannelPlan(deps, {
      list, pending: {}, orderChanged: true, filterWords: [], ownerId: 's1', categoryId: 's1_1', isLink: false,
    })).rejects.toMatch(/order is locked/);
    expect(dumpFile(file)).toEqual(before);
  });

  it('writes the category batch; a deleted folder\'s categories go back to the root', async () => {
    const { deps, file, db, access } = await setUp();
    const folder = await access.createCategoryFolder('s1', 'Evening');
    const loaded = await loadCategoryRows(db, 's1');
    const list = buildCategoryEntries(loaded).map((e) => (e.id === 's1_2' ? { ...e, enabled: false, folderId: folder } : e));
    await saveCategoryPlan(deps, categorySavePlan(list, { s1_1: 'Headlines' }));
    expect(rows(file, 'SELECT category_id, alias, enabled, folder_id FROM categories ORDER BY category_id')).toEqual([
      { category_id: 's1_1', alias: 'Headlines', enabled: 1, folder_id: null },
      { category_id: 's1_2', alias: null, enabled: 0, folder_id: folder },
    ]);
    await access.deleteCategoryFolder(folder);
    const after = buildCategoryEntries(await loadCategoryRows(db, 's1'));
    expect(after.map((e) => [e.id, e.folderId])).toEqual([['s1_1', null], ['s1_2', null]]);
  });
});
