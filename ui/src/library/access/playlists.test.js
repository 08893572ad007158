import { describe, expect, it } from 'vitest';
import { countOf, openAccess, rows } from './testing.js';

const channelRows = (file, playlistId = 'pl') =>
  rows(
    file,
    `SELECT stream_id, parent_category_id, display_order FROM playlist_individual_channels
     WHERE playlist_id = '${playlistId}' ORDER BY parent_category_id, display_order`,
  );

describe('playlists', () => {
  it('creates playlists in order and deletes one with its links and channels, keeping its folders', async () => {
    const { access, file, events } = await openAccess();
    const first = await access.createPlaylist('Mine');
    const second = await access.createPlaylist('Family');
    expect(rows(file, 'SELECT playlist_id, display_order FROM custom_playlists ORDER BY display_order')).toEqual([
      { playlist_id: first, display_order: 0 },
      { playlist_id: second, display_order: 1 },
    ]);
    await access.addCategoryToPlaylist(first, 's1', 'c1');
    await access.addIndividualChannelToPlaylist(first, 'ch1');
    await access.createCategoryFolder(first, 'Folder');
    events.length = 0;

    await access.deletePlaylist(first);
    expect(countOf(file, 'playlist_category_links')).toBe(0);
    expect(countOf(file, 'playlist_individual_channels')).toBe(0);
    expect(rows(file, 'SELECT playlist_id FROM custom_playlists')).toEqual([{ playlist_id: second }]);
    expect(countOf(file, 'category_folders')).toBe(1);
    expect(events).toEqual([
      'playlist_category_links:delete',
      'playlist_individual_channels:delete',
      'custom_playlists:delete',
    ]);

    await access.reorderPlaylists(['nope', second]);
    expect(rows(file, 'SELECT display_order FROM custom_playlists')).toEqual([{ display_order: 1 }]);
  });

  it('answers the existing link for a category already linked, and adds new ones at the end', async () => {
    const { access, file } = await openAccess();
    const link = await access.addCategoryToPlaylist('pl', 's1', 'c1');
    await expect(access.addCategoryToPlaylist('pl', 's1', 'c1')).resolves.toBe(link);
    const custom = await access.addCustomCategoryToPlaylist('pl', 'Favourites');
    expect(rows(file, 'SELECT id, source_id, category_id, custom_name, display_order FROM playlist_category_links')).toEqual([
      { id: link, source_id: 's1', category_id: 'c1', custom_name: null, display_order: 0 },
      { id: custom, source_id: 'custom', category_id: 'custom:id-1', custom_name: 'Favourites', display_order: 1 },
    ]);
    const customName = () => rows(file, `SELECT custom_name FROM playlist_category_links WHERE id = ${custom}`);
    await access.renameCategoryLink(custom, 'Renamed');
    expect(customName()).toEqual([{ custom_name: 'Renamed' }]);
    for (const cleared of ['', undefined]) {
      await access.renameCategoryLink(custom, 'Renamed');
      await access.renameCategoryLink(custom, cleared);
      expect(customName()).toEqual([{ custom_name: null }]);
    }
  });

  it('orders channels in a category from 0, and moves a channel from category A to B', async () => {
    const { access, file } = await openAccess();
    await access.addChannelToCategory('pl', 'A', 'ch1');
    await access.addChannelToCategory('pl', 'A', 'ch2');
    await access.addChannelToCategory('pl', 'A', 'ch2');
    expect(channelRows(file)).toEqual([
      { stream_id: 'ch1', parent_category_id: 'A', display_order: 0 },
      { stream_id: 'ch2', parent_category_id: 'A', display_order: 1 },
    ]);
    await access.addChannelToCategory('pl', 'B', 'ch1');
    expect(channelRows(file)).toEqual([
      { stream_id: 'ch2', parent_category_id: 'A', display_order: 1 },
      { stream_id: 'ch1', parent_category_id: 'B', display_order: 0 },
    ]);
  });

  it.each([3, 150])('moves %i channels at once from A to B, as one channel moves', async (count) => {
    const { access, file } = await openAccess();
    const ids = Array.from({ length: count }, (_, i) => `ch${i}`);
    await access.addChannelsToCategory('pl', 'A', ids);
    await access.addChannelToCategory('pl', 'B', 'other');
    await access.addChannelsToCategory('pl', 'B', [...ids, 'other']);
    const all = channelRows(file);
    expect(all).toHaveLength(count + 1);
    expect(all.every((row) => row.parent_category_id === 'B')).toBe(true);
    expect(all.map((row) => row.display_order)).toEqual(Array.from({ length: count + 1 }, (_, i) => i));
  });

  it('adds top-level channels once, after the playlist’s other channel rows, and reorders them', async () => {
    const { access, file } = await openAccess();
    await access.addChannelToCategory('pl', 'A', 'ch1');
    await access.addMultipleIndividualChannelsToPlaylist('pl', ['ch1', 'ch2', 'ch3', 'ch2']);
    await access.addIndividualChannelToPlaylist('pl', 'ch3');
    expect(channelRows(file)).toEqual([
      { stream_id: 'ch2', parent_category_id: null, display_order: 1 },
      { stream_id: 'ch3', parent_category_id: null, display_order: 2 },
      { stream_id: 'ch1', parent_category_id: 'A', display_order: 0 },
    ]);
    await access.reorderPlaylistIndividualChannels('pl', ['ch3', 'ch2']);
    expect(channelRows(file).slice(0, 2).map((row) => [row.stream_id, row.display_order])).toEqual([
      ['ch3', 0],
      ['ch2', 1],
    ]);
  });
});

describe('block reorders', () => {
  it('writes a block back in the shown order, leaving a channel the playlist holds elsewhere where it is', async () => {
    const { access, file, events } = await openAccess();
    await access.addChannelsToCategory('pl', 'link:1', ['a', 'b']);
    await access.addChannelToCategory('pl', 'link:2', 'elsewhere');
    await access.addIndividualChannelToPlaylist('pl', 'top');
    events.length = 0;

    await access.rewriteBlockChannels('pl', 'link:1', ['c', 'elsewhere', 'b', 'top', 'a']);
    expect(channelRows(file)).toEqual([
      { stream_id: 'top', parent_category_id: null, display_order: 2 },
      { stream_id: 'c', parent_category_id: 'link:1', display_order: 0 },
      { stream_id: 'b', parent_category_id: 'link:1', display_order: 2 },
      { stream_id: 'a', parent_category_id: 'link:1', display_order: 4 },
      { stream_id: 'elsewhere', parent_category_id: 'link:2', display_order: 0 },
    ]);
    expect(events).toEqual(['playlist_individual_channels:update']);
  });

  it('keeps the old rows when the rewrite fails part-way', async () => {
    const { access, db, file, events } = await openAccess();
    await access.addChannelsToCategory('pl', 'K', ['a', 'b']);
    const before = channelRows(file);
    events.length = 0;
    const execute = db.execute.bind(db);
    db.execute = (sql, values) => (sql.startsWith('INSERT INTO playlist_individual_channels')
      ? Promise.reject(new Error('disk full')) : execute(sql, values));

    await expect(access.rewriteBlockChannels('pl', 'K', ['b', 'a'])).rejects.toThrow('disk full');
    expect(channelRows(file)).toEqual(before);
    expect(events).toEqual([]);
  });

  it('writes the new places of the changed blocks only, links by id and native categories by id', async () => {
    const { access, file } = await openAccess();
    file.exec(`INSERT INTO categories (category_id, source_id, category_name, display_order) VALUES
      ('c1', 's1', 'News', 0), ('c2', 's1', 'Film', 1)`);
    const link = await access.addCategoryToPlaylist('s1', 's2', 'x1');
    await access.reorderPlaylistBlocks([{ kind: 'link', id: String(link), order: 0 }, { kind: 'native', id: 'c1', order: 2 }]);
    expect(rows(file, 'SELECT category_id, display_order FROM categories ORDER BY 1')).toEqual([
      { category_id: 'c1', display_order: 2 },
      { category_id: 'c2', display_order: 1 },
    ]);
    expect(rows(file, 'SELECT display_order FROM playlist_category_links')).toEqual([{ display_order: 0 }]);
  });
});

describe('folders and reverting a source', () => {
  it('unfiles the categories and links of a deleted folder', async () => {
    const { access, file, events } = await openAccess();
    const folder = await access.createCategoryFolder('pl', 'Sports');
    await expect(access.createCategoryFolder('pl', 'News')).resolves.not.toBe(folder);
    file.exec("INSERT INTO categories (category_id, source_id, category_name) VALUES ('c1', 's1', 'Football')");
    const link = await access.addCategoryToPlaylist('pl', 's1', 'c1');
    await access.assignCategoryToFolder(false, 'c1', folder);
    await access.assignCategoryToFolder(true, String(link), folder);
    events.length = 0;

    await access.deleteCategoryFolder(folder);
    expect(rows(file, 'SELECT folder_id FROM categories UNION ALL SELECT folder_id FROM playlist_category_links')).toEqual([
      { folder_id: null },
      { folder_id: null },
    ]);
    expect(rows(file, 'SELECT name, display_order FROM category_folders')).toEqual([{ name: 'News', display_order: 1 }]);
    expect(events).toEqual(['category_folders:delete', 'categories:update', 'playlist_category_links:update']);
  });

  it('reverts a source’s manual changes but keeps custom playlists that link its categories', async () => {
    const { access, file } = await openAccess();
    file.exec(`INSERT INTO categories (category_id, source_id, category_name, display_order) VALUES
      ('c1', 's1', 'News', 4), ('d1', 's2', 'Film', 2)`);
    await access.addCategoryToPlaylist('s1', 's1', 'c1');
    await access.addChannelToCategory('s1', 'c1', 'ch1');
    await access.addCategoryToPlaylist('mine', 's1', 'c1');
    await access.addChannelToCategory('mine', 'c1', 'ch1');

    await access.revertRealSourceToDefault('s1');
    expect(rows(file, 'SELECT DISTINCT playlist_id FROM playlist_category_links')).toEqual([{ playlist_id: 'mine' }]);
    expect(rows(file, 'SELECT DISTINCT playlist_id FROM playlist_individual_channels')).toEqual([{ playlist_id: 'mine' }]);
    expect(rows(file, 'SELECT category_id, display_order FROM categories ORDER BY 1')).toEqual([
      { category_id: 'c1', display_order: null },
      { category_id: 'd1', display_order: 2 },
    ]);
  });
});

describe('category sort overrides', () => {
  it('stores an owner once, announces each change and reads an unreadable value as empty', async () => {
    const seen = [];
    const listener = (e) => seen.push(e.detail.ids);
    window.addEventListener('kemra:category-sort-overrides-changed', listener);
    localStorage.setItem('kemra:customizedCategorySortOrders', 'not json');
    const { access } = await openAccess();

    expect(access.isCategoryOrderCustomized('s1')).toBe(false);
    access.setCategoryOrderCustomized('s1', true);
    access.setCategoryOrderCustomized('s1', true);
    access.setCategoryOrderCustomized('pl', true);
    access.setCategoryOrderCustomized('s1', false);
    expect(JSON.parse(localStorage.getItem('kemra:customizedCategorySortOrders'))).toEqual(['pl']);
    expect(seen).toEqual([['s1'], ['s1', 'pl'], ['pl']]);
    window.removeEventListener('kemra:category-sort-overrides-changed', listener);
    localStorage.clear();
  });
});

describe('sidebar order', () => {
  const memoryStorage = () => {
    const items = new Map();
    return { getItem: (key) => items.get(key) ?? null, setItem: (key, value) => items.set(key, String(value)) };
  };

  async function sidebarLibrary() {
    const storage = memoryStorage();
    const events = new EventTarget();
    const marked = [];
    events.addEventListener('kemra:category-sort-overrides-changed', (e) => marked.push(e.detail.ids));
    const opened = await openAccess({ storage, events });
    opened.file.exec(`INSERT INTO categories (category_id, source_id, category_name, display_order, folder_id) VALUES
      ('c1', 's1', 'News', 0, 'f1'), ('c2', 's1', 'Sport', 1, NULL)`);
    const link = await opened.access.addCategoryToPlaylist('s1', 's2', 'd1');
    const first = await opened.access.createPlaylist('Mine');
    const second = await opened.access.createPlaylist('Family');
    opened.events.length = 0;
    return { ...opened, storage, marked, link, first, second };
  }

  const manualOrder = (link) => [
    { kind: 'link', linkId: link },
    { kind: 'native', categoryId: 'c2', folderId: null },
    { kind: 'native', categoryId: 'c1', folderId: 'f1' },
  ];

  it('stores a manual order as display orders, keeps a rename made since the list was read, then marks the owner', async () => {
    const { access, file, events, storage, marked, link } = await sidebarLibrary();
    const items = manualOrder(link);
    await access.updateCategoryAlias('c1', 'Headlines');
    await access.renameCategoryLink(link, 'Cinema');
    events.length = 0;

    await access.saveManualCategoryOrder('s1', items);
    expect(rows(file, 'SELECT category_id, alias, display_order, folder_id FROM categories ORDER BY 1')).toEqual([
      { category_id: 'c1', alias: 'Headlines', display_order: 2, folder_id: 'f1' },
      { category_id: 'c2', alias: null, display_order: 1, folder_id: null },
    ]);
    expect(rows(file, 'SELECT custom_name, display_order FROM playlist_category_links')).toEqual([
      { custom_name: 'Cinema', display_order: 0 },
    ]);
    expect(events).toEqual(['categories:update', 'playlist_category_links:update']);
    expect(JSON.parse(storage.getItem('kemra:customizedCategorySortOrders'))).toEqual(['s1']);
    expect(marked).toEqual([['s1']]);
  });

  it('stores the owner order and gives the playlists their places among themselves', async () => {
    const { access, file, events, first, second } = await sidebarLibrary();
    const order = [`playlist:${second}`, 's1', `playlist:${first}`];
    await access.saveSidebarOwnerOrder(order);
    expect(rows(file, "SELECT value FROM prefs WHERE key = 'sidebar_sources_order'")).toEqual([
      { value: JSON.stringify(order) },
    ]);
    expect(rows(file, 'SELECT playlist_id, display_order FROM custom_playlists ORDER BY display_order')).toEqual([
      { playlist_id: second, display_order: 0 },
      { playlist_id: first, display_order: 1 },
    ]);
    expect(events).toEqual(['prefs:update', 'custom_playlists:update']);
  });

  const orders = (file) =>
    rows(
      file,
      `SELECT 'c' AS t, category_id AS id, display_order FROM categories
       UNION ALL SELECT 'l', id, display_order FROM playlist_category_links
       UNION ALL SELECT 'p', playlist_id, display_order FROM custom_playlists
       UNION ALL SELECT 'k', key, value FROM prefs WHERE key = 'sidebar_sources_order' ORDER BY 1, 2`,
    );

  it.each([
    ['a manual order', 'playlist_category_links', (access, { link }) => access.saveManualCategoryOrder('s1', manualOrder(link))],
    [
      'the owner order',
      'custom_playlists',
      (access, { first, second }) => access.saveSidebarOwnerOrder(['s1', `playlist:${second}`, `playlist:${first}`]),
    ],
  ])('%s failing at its last write leaves everything as it was', async (_, refusing, save) => {
    const library = await sidebarLibrary();
    const { access, file, events, storage, marked } = library;
    const before = orders(file);
    file.exec(`CREATE TRIGGER refuse BEFORE UPDATE ON ${refusing} BEGIN SELECT RAISE(ABORT, 'refused'); END;`);

    await expect(save(access, library)).rejects.toMatch(/refused/);
    expect(orders(file)).toEqual(before);
    expect(events).toEqual([]);
    expect(storage.getItem('kemra:customizedCategorySortOrders')).toBe(null);
    expect(marked).toEqual([]);
  });
});
