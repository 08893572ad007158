import { describe, expect, it } from 'vitest';
import {
  cardSize, episodeName, episodeSeriesId, groupFolder, groupUnavailable, remainingText, reviewGroups,
  splitCleanup, visibleGroups, watchState,
} from './model.js';

const movie = (id, fields = {}) => ({ kind: 'movie', entry: { id, type: 'movie', title: id, path: `/m/${id}.mkv`, ...fields } });
const show = (key, episodes) => ({
  kind: 'show', key, head: episodes[0], episodes: episodes.map((fields, i) => ({ id: `${key}-${i}`, type: 'show', title: key, ...fields })),
});
const matched = { tmdbId: 1, poster: 'https://img/p.jpg' };

describe('visibleGroups', () => {
  const groups = [
    movie('heat', matched),
    movie('blank'),
    movie('gone', { ...matched, unavailable: true }),
    show('office', [{ ...matched, unavailable: true }, { ...matched, unavailable: true }]),
    show('lost', [{ ...matched, unavailable: true }, matched]),
  ];
  const ids = (options) => visibleGroups(groups, options).map((g) => g.entry?.id ?? g.key);
  it.each([
    ['all', {}, ['heat', 'blank', 'gone', 'office', 'lost']],
    ['movies', { filter: 'movies' }, ['heat', 'blank', 'gone']],
    ['series', { filter: 'series' }, ['office', 'lost']],
    ['favorites', { filter: 'favorites', isFavorite: (id, type) => id === 'local_lost' && type === 'series' }, ['lost']],
    ['search any case', { search: 'HEA' }, ['heat']],
    ['hidden unavailable: a show with one episode left stays', { hideUnavailable: true }, ['heat', 'blank', 'lost']],
    ['no metadata wins over the filter', { filter: 'series', noMetadata: true }, ['blank']],
    ['no metadata counts a failed poster', { noMetadata: true, failedPosters: new Set(['heat']) }, ['heat', 'blank']],
    ['no metadata keeps a locked type', { lockFilter: true, initialFilter: 'series', noMetadata: true }, []],
    ['a locked host ignores favourites', { lockFilter: true, initialFilter: 'movies', filter: 'favorites' }, ['heat', 'blank', 'gone']],
  ])('%s', (_, options, expected) => {
    expect(ids(options)).toEqual(expected);
  });
});

describe('review and availability of groups', () => {
  it('counts only groups of the locked type, skipping reviewed-away ones', () => {
    const groups = [
      movie('a'), movie('b', { ...matched, needsReview: true }), movie('c', { reviewSkipped: true }), movie('d', matched),
      show('s', [{}, matched]),
    ];
    expect(reviewGroups(groups, 'movie').map((g) => g.entry.id)).toEqual(['a', 'b']);
    expect(reviewGroups(groups, 'show').map((g) => g.key)).toEqual(['s']);
    expect(reviewGroups(groups, 'all')).toHaveLength(3);
  });

  it('marks a show unavailable only when every episode is', () => {
    expect(groupUnavailable(show('x', [{ unavailable: true }, { unavailable: true }]))).toBe(true);
    expect(groupUnavailable(show('x', [{ unavailable: true }, {}]))).toBe(false);
  });
});

describe('watchState', () => {
  it.each([
    [null, false, { percent: 0, watched: false }],
    [{ progress_seconds: 50, total_duration: 0 }, false, { percent: 0, watched: false }],
    [{ progress_seconds: 899, total_duration: 1000 }, false, { percent: 90, watched: true }],
    [{ progress_seconds: 800, total_duration: 1000 }, false, { percent: 80, watched: false }],
    [{ progress_seconds: 5000, total_duration: 1000 }, false, { percent: 100, watched: true }],
    [{ progress_seconds: 10, total_duration: 1000, completed: 1 }, true, { percent: 1, watched: true }],
    [{ progress_seconds: 10, total_duration: 1000, completed: 1 }, false, { percent: 1, watched: false }],
  ])('%j (episode %s)', (row, episode, expected) => {
    expect(watchState(row, { episode })).toEqual(expected);
  });
});

describe('names and keys', () => {
  it.each([
    [{ imdbId: 'tt0123' }, 'local_tt0123'],
    [{ tmdbId: 42 }, 'local_tmdb_42'],
    [{ title: "Grey's Anatomy: Part 2" }, 'local_grey_s_anatomy_part_2'],
  ])('series id of %j', (entry, id) => {
    expect(episodeSeriesId(entry)).toBe(id);
  });

  it.each([
    [{ name: 'Pilot' }, { title: 'Show' }, 'Pilot'],
    [{ name: 'Episode 3' }, { title: 'The Long Night' }, 'The Long Night'],
    [{ name: 'Episode 3' }, { title: 'Show' }, 'Episode 3'],
    [null, { title: 'Show' }, 'Episode 4'],
  ])('episode name from %j and %j', (tmdb, entry, name) => {
    expect(episodeName(entry, 'Show', tmdb, 'Episode 4')).toBe(name);
  });
});

describe('folders and clean-up', () => {
  it('finds the common folder of a show, letter case aside', () => {
    const group = show('s', [{ path: 'D:\\TV\\Show\\Season 1\\a.mkv' }, { path: 'd:/tv/show/Season 2/b.mkv' }]);
    expect(groupFolder(group)).toBe('D:/TV/Show');
    expect(groupFolder(movie('m', { path: '/films/Heat (1995)/heat.mkv' }))).toBe('/films/Heat (1995)');
  });

  it('holds back entries of an offline folder; paths keep their letter case', () => {
    const entries = [
      { id: 'a', type: 'movie', path: '/mnt/usb/a.mkv', unavailable: true },
      { id: 'b', type: 'movie', path: '/mnt/USB/b.mkv', unavailable: true },
      { id: 'c', type: 'show', path: '/mnt/usb2/c.mkv', unavailable: true },
      { id: 'd', type: 'movie', path: '/mnt/usb/d.mkv' },
    ];
    const ids = (list) => list.map((e) => e.id);
    const all = splitCleanup(entries, ['/mnt/usb'], 'all');
    expect([ids(all.offline), ids(all.missing)]).toEqual([['a'], ['b', 'c']]);
    const movies = splitCleanup(entries, ['/mnt/usb'], 'movie');
    expect([ids(movies.offline), ids(movies.missing)]).toEqual([['a'], ['b']]);
  });
});

describe('sizes and times', () => {
  it.each([[170, 170, 299], [50, 100, 194], [400, 300, 494], [undefined, 170, 299]])('card for %s', (given, width, height) => {
    expect(cardSize(given)).toEqual({ width, height });
  });

  it.each([[3725, '1h 2m'], [184, '3m 4s'], [5, '5s'], [-1, '0s']])('remaining %s', (seconds, text) => {
    expect(remainingText(seconds)).toBe(text);
  });
});
