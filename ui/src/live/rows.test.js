// @vitest-environment node
import { describe, expect, it } from 'vitest';
import {
  buildSidebarRows,
  computeStickyPins,
  estimateRowHeight,
  individualCounts,
  manualCategoryCounts,
  ownerOrderAfterDrop,
  parseCategoryIds,
  plainStickyTops,
  readStoredStringList,
  sortableItemsForOwner,
} from './rows.js';

const cat = (category_id, category_name, display_order, extra = {}) => ({
  category_id,
  category_name,
  alias: null,
  display_order,
  folder_id: null,
  enabled: true,
  channelCount: 1,
  ...extra,
});
const link = (id, playlist_id, category_id, extra = {}) => ({
  id,
  playlist_id,
  source_id: 's1',
  category_id,
  custom_name: null,
  display_order: 0,
  folder_id: null,
  ...extra,
});
const folder = (folder_id, playlist_id, name, display_order = 0) => ({ folder_id, playlist_id, name, display_order });

const baseInput = (overrides = {}) => ({
  groups: [
    { sourceId: 's1', categories: [cat('c1', 'News', 2), cat('c2', 'Arts', 1), cat('c3', 'Zoo', 0)] },
    { sourceId: 's2', categories: [cat('d1', 'Beta', 0), cat('d2', 'Alpha', 1), cat('d3', 'Gamma', 2)] },
  ],
  playlists: [],
  links: [],
  folders: [],
  categoryNames: new Map([['c1', 'News']]),
  individualCounts: new Map(),
  manualCounts: new Map(),
  sourceNames: new Map([
    ['s1', 'Sat'],
    ['s2', 'Cable'],
  ]),
  favoriteCounts: new Map(),
  ownerOrder: null,
  expandedSources: { s1: true, s2: true },
  expandedPlaylists: {},
  expandedFolders: {},
  pinnedCategories: [],
  pinnedFolders: [],
  searchText: '',
  categorySortOrder: 'default',
  customizedOwners: [],
  favoritesMode: 'global',
  includeAllChannelsToPlaylist: false,
  ...overrides,
});

const keys = (rows) => rows.map((row) => row.key);
const pick = (rows, fields) => rows.map((row) => Object.fromEntries(fields.map((f) => [f, row[f]])));

const placed = (playlist_id, parent_category_id, channel_source_id, channel_category_ids) => ({
  playlist_id,
  parent_category_id,
  stream_id: `${playlist_id}-${parent_category_id}-${channel_source_id}`,
  channel_source_id,
  channel_category_ids,
});

describe('sidebar rows', () => {
  it.each([
    [
      'alphabetical order spares the customised owner, and pins come first everywhere',
      { categorySortOrder: 'alphabetical', customizedOwners: ['s1'], pinnedCategories: ['s1:c1', 's2:d3'] },
      (rows) => keys(rows),
      ['s1', 's1:c1', 's1:c3', 's1:c2', 's2', 's2:d3', 's2:d2', 's2:d1'],
    ],
    [
      'a pin names its owner: the same category linked under another source is not pinned',
      { links: [link(7, 's2', 'c1')], pinnedCategories: new Set(['s1:c1']) },
      (rows) => pick(rows.filter((row) => row.pinned), ['key']),
      [{ key: 's1:c1' }],
    ],
    [
      'an empty custom playlist shows its hint only when open',
      {
        groups: [],
        playlists: [
          { playlist_id: 'p1', name: 'Mine' },
          { playlist_id: 'p2', name: 'Other' },
        ],
        expandedPlaylists: { p1: true },
      },
      (rows) => pick(rows, ['key', 'type', 'kind', 'ownerId']),
      [
        { key: 'playlist:p1', type: 'playlist', kind: undefined, ownerId: undefined },
        { key: 'empty_playlist:p1', type: 'special', kind: 'empty', ownerId: 'p1' },
        { key: 'playlist:p2', type: 'playlist', kind: undefined, ownerId: undefined },
      ],
    ],
    [
      'searching drops empty folders, opens sources and the rest, and leaves playlists as they were',
      {
        searchText: ' zo ',
        groups: [{ sourceId: 's1', categories: [cat('c3', 'Zoo', 0, { folder_id: 'f1' })] }],
        expandedSources: {},
        playlists: [
          { playlist_id: 'p1', name: 'Mine' },
          { playlist_id: 'p2', name: 'Other' },
        ],
        links: [link(7, 'p1', 'c3'), link(8, 'p2', 'c3')],
        folders: [folder('f1', 's1', 'Animals'), folder('f2', 's1', 'Empty'), folder('f3', 'p1', 'Also empty')],
        expandedPlaylists: { p1: true },
      },
      (rows) => pick(rows, ['key', 'expanded', 'folderChild']),
      [
        { key: 's1', expanded: true, folderChild: undefined },
        { key: 's1:f1', expanded: true, folderChild: undefined },
        { key: 's1:c3', expanded: undefined, folderChild: true },
        { key: 'playlist:p1', expanded: true, folderChild: undefined },
        { key: 'p1:link:7', expanded: undefined, folderChild: false },
        { key: 'playlist:p2', expanded: false, folderChild: undefined },
      ],
    ],
    [
      'a link is named by its own name, else its category, else its category id',
      {
        groups: [],
        playlists: [{ playlist_id: 'p1', name: 'Mine' }],
        expandedPlaylists: { p1: true },
        links: [
          link(7, 'p1', 'gone', { display_order: 0 }),
          link(8, 'p1', 'c1', { display_order: 1 }),
          link(9, 'p1', 'c1', { display_order: 2, custom_name: 'Evening' }),
        ],
      },
      (rows) => pick(rows.slice(1), ['name', 'linkId', 'categoryId']),
      [
        { name: 'gone', linkId: 7, categoryId: 'gone' },
        { name: 'News', linkId: 8, categoryId: 'c1' },
        { name: 'Evening', linkId: 9, categoryId: 'c1' },
      ],
    ],
    [
      'owners missing from the saved order follow the listed ones, by name; names wait for the source list',
      {
        sourceNames: null,
        expandedSources: {},
        groups: [{ sourceId: 's1', categories: [] }],
        playlists: [
          { playlist_id: 'p1', name: 'Mine' },
          { playlist_id: 'p2', name: 'Other' },
          { playlist_id: 'p3', name: 'Alpha' },
        ],
        ownerOrder: ['playlist:p2', 'gone'],
      },
      (rows) => pick(rows, ['key', 'name']),
      [
        { key: 'playlist:p2', name: 'Other' },
        { key: 'playlist:p3', name: 'Alpha' },
        { key: 's1', name: 'Loading' },
        { key: 'playlist:p1', name: 'Mine' },
      ],
    ],
    ...['global', 'perSource', 'both'].map((favoritesMode) => [
      `favourites per source in mode ${favoritesMode}, all channels of a source first`,
      {
        favoritesMode,
        includeAllChannelsToPlaylist: true,
        favoriteCounts: new Map([['s1', 3]]),
        groups: [
          { sourceId: 's1', categories: [cat('c1', 'News', 0)] },
          { sourceId: 's2', categories: [cat('d1', 'Beta', 0)] },
        ],
      },
      (rows) => pick(rows.filter((row) => row.type === 'special'), ['key', 'kind', 'count']),
      [
        { key: '__allsrc_s1', kind: 'allChannels', count: 1 },
        ...(favoritesMode === 'global' ? [] : [{ key: '__favsrc_s1', kind: 'favorites', count: 3 }]),
        { key: '__allsrc_s2', kind: 'allChannels', count: 1 },
      ],
    ]),
  ])('%s', (_, overrides, project, expected) => {
    expect(project(buildSidebarRows(baseInput(overrides)))).toEqual(expected);
  });

  it('counts a hand-placed channel once, in categories, links, folders and owners', () => {
    const links = [link(7, 'p1', 'c1'), link(8, 'p1', 'c2'), link(9, 'p1', 'custom:1', { source_id: 'custom' })];
    const placements = [
      placed('s1', 'c1', 's1', '["c1","c2"]'), // already in c1: not counted again
      placed('s1', 'c1', 's2', 'c1'), // from another source
      placed('s1', 'c1', null, null), // its channel is gone
      placed('p1', 'link:7', 's1', 'c2, c1'), // already in the linked category
      placed('p1', 'link:9', 's1', 'custom:1'), // a user-made category never holds channels itself
      placed('p1', null, 's1', 'c1'),
      placed('p1', 'link:gone', 's1', 'c1'),
    ];
    const manual = manualCategoryCounts(placements, links);
    expect(Object.fromEntries(manual)).toEqual({
      's1:c1': 2,
      'p1:link:9': 1,
      'p1:link:gone': 1,
      'p1:link:7': 2, // borrowed from the category it shows
    });
    const individual = individualCounts(placements);
    expect(Object.fromEntries(individual)).toEqual({ s1: { total: 3, flat: 0 }, p1: { total: 4, flat: 1 } });

    const rows = buildSidebarRows(
      baseInput({
        groups: [{ sourceId: 's1', categories: [cat('c1', 'News', 0, { channelCount: 5, folder_id: 'f1' }), cat('c2', 'Arts', 1)] }],
        playlists: [{ playlist_id: 'p1', name: 'Mine' }],
        expandedPlaylists: { p1: true },
        expandedFolders: { 's1:f1': true },
        folders: [folder('f1', 's1', 'Main')],
        links,
        manualCounts: manual,
        individualCounts: individual,
      }),
    );
    expect(pick(rows, ['key', 'count'])).toEqual([
      { key: 's1', count: 5 + 1 + 3 },
      { key: 's1:f1', count: 7 },
      { key: 's1:c1', count: 7 },
      { key: 's1:c2', count: 1 },
      { key: '__plindiv_s1', count: 3 },
      { key: 'playlist:p1', count: 7 + 1 + 1 + 1 },
      { key: 'p1:link:7', count: 7 },
      { key: 'p1:link:8', count: 1 },
      { key: 'p1:link:9', count: 1 },
      { key: '__plindiv_p1', count: 1 },
    ]);
  });

  // s1 0-40, c1 40-78, f1 78-112, c2 112-150, c3 150-188, c4 188-226, s2 226-266, d0 266-304, d1 304-342.
  const stickyRows = ({ folderPinned = false, s2Expanded = true } = {}) => [
    { type: 'source', key: 's1', sourceId: 's1', expanded: true },
    { type: 'category', key: 's1:c1', sourceId: 's1', categoryId: 'c1', pinned: true, folderChild: false, folderId: null },
    { type: 'folder', key: 's1:f1', ownerId: 's1', folderId: 'f1', expanded: true, pinned: folderPinned },
    { type: 'category', key: 's1:c2', sourceId: 's1', categoryId: 'c2', pinned: false, folderChild: true, folderId: 'f1' },
    { type: 'category', key: 's1:c3', sourceId: 's1', categoryId: 'c3', pinned: false, folderChild: true, folderId: 'f1' },
    { type: 'category', key: 's1:c4', sourceId: 's1', categoryId: 'c4', pinned: false, folderChild: false, folderId: null },
    { type: 'source', key: 's2', sourceId: 's2', expanded: s2Expanded },
    { type: 'category', key: 's2:d0', sourceId: 's2', categoryId: 'd0', pinned: false, folderChild: false, folderId: null },
    { type: 'category', key: 's2:d1', sourceId: 's2', categoryId: 'd1', pinned: true, folderChild: false, folderId: null },
  ];
  const height = (row) => estimateRowHeight(row);

  it.each([
    ['no scroll', {}, 0, null, []],
    ['the header, a pin and an open folder stack up', {}, 10, null, [[0, 0, 100], [1, 40, 99], [2, 78, 95]]],
    ['the folder end pushes its header up first', {}, 150, null, [[0, 0, 100], [1, 38, 99], [2, 4, 95]]],
    ['the section end pushes the rest out', {}, 200, null, [[0, -14, 100], [1, -12, 99]]],
    ['a pinned folder lasts to the section end', { folderPinned: true }, 150, null, [[0, 0, 100], [1, 38, 99], [2, 42, 96]]],
    ['the next section: its pin not yet reached', {}, 230, null, [[6, 0, 100]]],
    ['the next section, past its pin, which the list end pushes up', {}, 270, null, [[6, 0, 100], [8, 34, 99]]],
    ['a collapsed section keeps nothing', { s2Expanded: false }, 230, null, []],
    [
      'measured rows replace the estimates',
      {},
      10,
      new Map([['s1', { start: 0, size: 50 }]]),
      [[0, 0, 100], [1, 50, 99], [2, 88, 95]],
    ],
  ])('sticky rows: %s', (_, variant, offset, measured, expected) => {
    const pins = computeStickyPins(stickyRows(variant), height, offset, measured);
    expect(pins.map(({ index, top, zIndex }) => [index, top, zIndex])).toEqual(expected);
    expect(pins.every((pin) => pin.row.key === stickyRows(variant)[pin.index].key)).toBe(true);
  });

  it.each([
    [{}, { 's1:c1': { top: 40, zIndex: 99 }, 's1:f1': { top: 78, zIndex: 95 }, 's2:d1': { top: 40, zIndex: 99 } }],
    [{ folderPinned: true }, { 's1:c1': { top: 40, zIndex: 99 }, 's1:f1': { top: 78, zIndex: 96 }, 's2:d1': { top: 40, zIndex: 99 } }],
  ])('sticky tops without virtualisation %#', (variant, expected) => {
    expect(Object.fromEntries(plainStickyTops(stickyRows(variant)))).toEqual(expected);
  });

  it('drags one owner’s categories and links in row order, and moves owners', () => {
    const rows = buildSidebarRows(
      baseInput({ groups: [{ sourceId: 's1', categories: [cat('c1', 'News', 1)] }], links: [link(7, 's1', 'x', { display_order: 0 })] }),
    );
    const native = new Map([['c1', { category_id: 'c1' }]]);
    const { items, idByKey } = sortableItemsForOwner(rows, 's1', native, new Map([['7', { id: 7 }]]));
    expect(items).toEqual([
      { id: 'link:7', kind: 'link', link: { id: 7 } },
      { id: 'c1', kind: 'native', category: { category_id: 'c1' } },
    ]);
    expect(Object.fromEntries(idByKey)).toEqual({ 's1:link:7': 'link:7', 's1:c1': 'c1' });
    expect(sortableItemsForOwner(rows, 's2', native, new Map()).items).toEqual([]);

    expect(ownerOrderAfterDrop(['a', 'b', 'c'], 'c', 'a')).toEqual(['c', 'a', 'b']);
    expect(ownerOrderAfterDrop(['a', 'b', 'c'], 'a', 'c')).toEqual(['b', 'c', 'a']);
    expect(ownerOrderAfterDrop(['a', 'b'], 'a', 'gone')).toEqual(['a', 'b']);
  });

  it.each([
    [['a', 1], ['a', '1']],
    ['["a","b"]', ['a', 'b']],
    [' a, ,b ,', ['a', 'b']],
    ['[broken', ['[broken']],
    [7, ['7']],
    [null, []],
  ])('category ids of %j', (value, expected) => {
    expect(parseCategoryIds(value)).toEqual(expected);
  });

  it.each([
    [null, []],
    ['["a",2]', ['a', '2']],
    ['{"a":1}', []],
    ['not json', []],
  ])('a stored list %j', (stored, expected) => {
    const storage = { getItem: () => stored };
    expect(readStoredStringList('kemra:pinnedCategories', storage)).toEqual(expected);
  });
});
