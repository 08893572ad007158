// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { dayNumber, listSections, monthGrid } from './calendar.js';
import { addonCatalogRows, heroSources, interleaveSlides, searchCatalogs } from './catalogs.js';
import { filterAndSort, watchlist } from './library.js';
import { INITIAL_PAGES, appendPage } from './paging.js';

const addon = (id, catalogs, resources = ['catalog', 'meta'], baseUrl = `http://127.0.0.1:9/${id}`) => ({
  id, baseUrl, manifest: { id, name: `${id} addon`, resources, catalogs },
});

describe('addon catalogs', () => {
  const cinemeta = addon('community.cinemeta', [
    { type: 'movie', id: 'top', name: 'Popular', extra: [{ name: 'search' }] },
    { type: 'series', id: 'last-videos' },
  ]);
  const other = addon('x', [
    { type: 'channel', id: 'live' }, { type: 'series', id: 'new', extraSupported: ['search'] }, { type: 'movie', id: 'calendar-videos' },
  ], [{ name: 'catalog' }, 'meta']);

  it('rows leave out the video lists and searches ask only searchable catalogs of addons with metas', () => {
    expect(addonCatalogRows([cinemeta, other]).map((row) => row.key))
      .toEqual(['community.cinemeta:movie:top', 'x:channel:live', 'x:series:new']);
    expect(searchCatalogs([cinemeta, other]).map((row) => row.key)).toEqual(['community.cinemeta:movie:top', 'x:series:new']);
    expect(searchCatalogs([addon('y', [{ type: 'movie', id: 'a', extra: [{ name: 'search' }] }], ['catalog'])])).toEqual([]);
  });

  it('the hero takes the metadata addon\'s top titles, else the first two movie or series catalogs', () => {
    expect(heroSources([other, cinemeta]).map(({ addon: a, type, id }) => `${a.id}:${type}:${id}`))
      .toEqual(['community.cinemeta:movie:top', 'community.cinemeta:series:top']);
    expect(heroSources([other, addon('z', [{ type: 'movie', id: 'm' }])]).map(({ addon: a, type, id }) => `${a.id}:${type}:${id}`))
      .toEqual(['x:series:new', 'z:movie:m']);
    const slides = interleaveSlides([
      [{ id: 'm1', poster: 'p' }, { id: 'm2' }, { id: 'm3', background: 'b' }],
      [{ id: 's1', background: 'b' }],
    ]);
    expect(slides.map((slide) => slide.id)).toEqual(['m1', 's1', 'm3']);
  });
});

describe('discover pages', () => {
  it('appends new titles only and ends at a page with nothing new', () => {
    const first = appendPage(INITIAL_PAGES, [{ type: 'movie', id: 'a' }, { type: 'movie', id: 'b' }, { type: 'series', id: 'a' }]);
    expect(first).toMatchObject({ done: false, items: [{ id: 'a' }, { id: 'b' }, { id: 'a', type: 'series' }] });
    const repeat = appendPage(first, [{ type: 'movie', id: 'b' }, { type: 'movie', id: 'a' }]);
    expect(repeat.done).toBe(true);
    expect(repeat.items).toBe(first.items);
    expect(appendPage(first, []).done).toBe(true);
  });
});

describe('the watchlist', () => {
  it('takes the account\'s unwatched, unstarted titles, completed from the local library', () => {
    const items = [
      { _id: 'tt1', type: 'movie', name: 'Kept', state: {} },
      { _id: 'tt2', type: 'movie', name: 'Started', state: { timeOffset: 10 } },
      { _id: 'tt3', type: 'movie', name: 'Seen', state: { flaggedWatched: 1 } },
      { _id: 'tt4', type: 'movie', name: 'Passing', temp: true },
      { _id: 'tt5', type: 'movie', name: 'Gone', removed: true },
    ];
    const library = [{ id: 'tt1', imdbRating: '7.1', year: 1999, videos: [] }];
    expect(watchlist({ useAccount: true, items, library }))
      .toEqual([{ id: 'tt1', type: 'movie', name: 'Kept', poster: '', posterShape: undefined, imdbRating: '7.1', year: 1999, videos: [] }]);
    expect(watchlist({ useAccount: false, items, library })).toBe(library);
  });

  it.each([
    ['year', ['b', 'c', 'a']],
    ['rating', ['c', 'a', 'b']],
    ['name', ['a', 'b', 'c']],
    ['recent', ['c', 'a', 'b']],
  ])('sorts by %s (missing values last)', (sort, order) => {
    const entries = [
      { id: 'c', name: 'Cobra', type: 'movie', imdbRating: '8.0', releaseInfo: '2001–2004' },
      { id: 'a', name: 'Alpha', type: 'movie', imdbRating: '6.5' },
      { id: 'b', name: 'beta', type: 'movie', year: '2010' },
    ];
    expect(filterAndSort(entries, { sort, compare: (x, y) => x.localeCompare(y) }).map((entry) => entry.id)).toEqual(order);
  });
});

describe('the calendar', () => {
  it('draws whole weeks from Sunday around the month', () => {
    const days = monthGrid(2024, 1);
    expect(days).toHaveLength(35);
    expect(days[0]).toEqual({ day: dayNumber(2024, 0, 28), inMonth: false });
    expect(days[4]).toEqual({ day: dayNumber(2024, 1, 1), inMonth: true });
    expect(days.at(-1)).toEqual({ day: dayNumber(2024, 2, 2), inMonth: false });
  });

  it('sorts entries into today, the rest of the week, later weeks and the last 14 days', () => {
    const today = dayNumber(2024, 4, 15);
    const entry = (month, day) => ({ key: `${month}-${day}`, day: dayNumber(2024, month, day) });
    const entries = [entry(3, 30), entry(4, 1), entry(4, 12), entry(4, 14), entry(4, 15), entry(4, 18), entry(4, 19), entry(4, 20)];
    const sections = listSections(entries, today);
    const keys = (list) => list.map((e) => e.key);
    expect(keys(sections.today)).toEqual(['4-15']);
    expect(keys(sections.thisWeek)).toEqual(['4-12', '4-14', '4-18']);
    expect(keys(sections.upcoming)).toEqual(['4-19', '4-20']);
    expect(keys(sections.recent)).toEqual(['4-14', '4-12', '4-1']);
  });
});
