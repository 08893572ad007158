// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { chooseSort, itemRating, itemYear, sortItems } from './sorting.js';
import { categoryLabel, compareCategories, groupCategories } from './categories.js';
import { browsePosterSize, cardGeometry, compactCount, gridColumns, nearestPresetIndex, BROWSE_POSTER_PRESETS } from './geometry.js';

const ids = (list) => list.map((item) => item.stream_id);

describe('sorting', () => {
  const items = [
    { stream_id: 'a', name: 'Zulu', rating: '7.5/10', added: '1700000000', year: '"2001"' },
    { stream_id: 'b', name: 'alpha', rating: '', added: '2024-01-02T00:00:00Z', release_date: '1999-05-01' },
    { stream_id: 'c', name: 'Ёлки (2019)', rating: '7', added: 'soon' },
    { stream_id: 'd', name: 'Beta', title: 'Омега', rating_5based: 4.5, rating: '2', added: 1800000000000 },
  ];

  it.each([
    ['rating, descending: 7.5/10 reads 7.510, missing last', { key: 'rating', dir: 'desc' }, ['a', 'c', 'd', 'b']],
    ['rating, ascending: missing first', { key: 'rating', dir: 'asc' }, ['b', 'd', 'c', 'a']],
    ['year, descending', { key: 'year', dir: 'desc' }, ['c', 'a', 'b', 'd']],
    ['added: numbers, dates, unreadable as 0', { key: 'added', dir: 'desc' }, ['d', 'b', 'a', 'c']],
    ['name: title first, Latin before Cyrillic, any case', { key: 'name', dir: 'asc' }, ['b', 'a', 'c', 'd']],
    ['last watched, missing last', { key: 'lastWatched', dir: 'desc' }, ['c', 'a', 'b', 'd']],
  ])('%s', (_, sort, expected) => {
    const lastWatched = new Map([['a', 10], ['c', 20]]);
    expect(ids(sortItems(items, sort, { lastWatched, language: 'en' }))).toEqual(expected);
  });

  it('keeps the order of equal items', () => {
    const same = ['x', 'y', 'z'].map((id) => ({ stream_id: id, name: id, rating: '5' }));
    expect(ids(sortItems(same, { key: 'rating', dir: 'desc' }))).toEqual(['x', 'y', 'z']);
  });

  it.each([
    [{ year: '"2019"' }, 2019],
    [{ releaseDate: '2011-02-03' }, 2011],
    [{ name: 'Movie (2019)' }, 2019],
    [{ name: 'Movie - [2018]' }, 2018],
    [{ name: 'Movie 2017' }, 2017],
    [{ name: 'Movie2017' }, null],
    [{ year: '', name: 'Plain' }, null],
  ])('the year of %j is %s', (item, year) => {
    expect(itemYear(item)).toBe(year);
  });

  it('reads a rating text with only its digits and dots', () => {
    expect(itemRating({ rating: '7.5/10' })).toBe(7.51);
  });

  it.each([
    [{ key: 'name', dir: 'asc' }, 'name', { key: 'name', dir: 'desc' }],
    [{ key: 'name', dir: 'asc' }, 'rating', { key: 'rating', dir: 'desc' }],
    [{ key: 'rating', dir: 'asc' }, 'name', { key: 'name', dir: 'asc' }],
  ])('from %j choosing %s gives %j', (current, key, next) => {
    expect(chooseSort(current, key)).toEqual(next);
  });
});

describe('categories', () => {
  it.each([
    ['Movies-Action', 'Action'],
    ['SERIES - Crime ', 'Crime'],
    ['Movie-Drama', 'Drama'],
    ['Moviestar', 'Moviestar'],
    ['Action-Movies', 'Action-Movies'],
  ])('%s shows as %s', (name, label) => {
    expect(categoryLabel(name)).toBe(label);
  });

  it('orders by display order, ordered ones first, then by shown name', () => {
    const rows = [
      { category_id: '1', name: 'Movies-Zed', display_order: null },
      { category_id: '2', name: 'Beta', display_order: 1 },
      { category_id: '3', name: 'Alpha', display_order: 1 },
      { category_id: '4', name: 'Movies-Able' },
      { category_id: '5', name: 'Last', display_order: 0 },
    ];
    expect([...rows].sort((a, b) => compareCategories(a, b, 'en')).map((row) => row.category_id)).toEqual(['5', '3', '2', '4', '1']);
  });

  it('groups by enabled source, in the saved order, with switched-off categories and unknown sources left out', () => {
    const rows = [
      { category_id: 'a1', source_id: 'a', name: 'One', enabled: true },
      { category_id: 'b1', source_id: 'b', name: 'Two', enabled: 1 },
      { category_id: 'b2', source_id: 'b', name: 'Off', enabled: false },
      { category_id: 'c1', source_id: 'c', name: 'Gone', enabled: true },
      { category_id: 'd1', source_id: 'd', name: 'Three' },
      { category_id: 'x', source_id: null, name: 'Loose' },
    ];
    const { groups, loose } = groupCategories(rows, {
      enabledSources: new Set(['a', 'b', 'd']),
      sourceNames: new Map([['a', 'Zeta'], ['b', 'Alpha'], ['d', 'Mid']]),
      savedOrder: ['a'],
      language: 'en',
    });
    expect(groups.map((group) => [group.sourceId, group.categories.map((row) => row.category_id)])).toEqual([
      ['a', ['a1']], ['b', ['b1']], ['d', ['d1']],
    ]);
    expect(loose.map((row) => row.category_id)).toEqual(['x']);
  });
});

describe('poster geometry', () => {
  it.each([
    [100, { posterHeight: 150, infoHeight: 30, cardHeight: 184, size: 'small' }],
    [140, { posterHeight: 210, infoHeight: 32, cardHeight: 246, size: 'medium' }],
    [180, { posterHeight: 270, infoHeight: 36, cardHeight: 310, size: 'large' }],
  ])('a %i px poster', (width, expected) => {
    expect(cardGeometry(width)).toMatchObject(expected);
  });

  it('falls back to 160 for a stored width that is no preset, and finds the nearest preset', () => {
    expect([browsePosterSize('200'), browsePosterSize('150'), browsePosterSize(null)]).toEqual([200, 160, 160]);
    expect(BROWSE_POSTER_PRESETS[nearestPresetIndex(BROWSE_POSTER_PRESETS, 215)][0]).toBe('2XL');
  });

  it('fits columns and counts as the rail shows them', () => {
    expect([gridColumns(1000, 164, 0), gridColumns(100, 164, 0), gridColumns(340, 164, 12)]).toEqual([6, 1, 2]);
    expect([999, 1000, 1540, 9999, 12400].map(compactCount)).toEqual(['999', '1k', '1.5k', '10k', '12k']);
  });
});
