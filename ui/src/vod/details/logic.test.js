import { describe, expect, it, vi } from 'vitest';
import i18next from '../../i18n/index.js';
import { duplicatesOf, duplicateText, episodeItem, isSameEntry, movieItem } from './playlistItems.js';
import { editorFields, fieldsFromTmdbResult, overrideFromFields } from './metadataFields.js';
import { chosenTrailer, findTrailers, trailerAddress } from './trailer.js';
import { biographyPieces, filmography } from './person.js';

const t = i18next.getFixedT('en', 'vod');
const SERIES = { series_id: 'x_9', source_id: 'x', name: 'Harbour' };
const ep = (id, season, number, url = `http://h/${id}.mp4`) => ({ id, season_num: season, episode_num: number, direct_url: url });

describe('add to playlist', () => {
  const movie = movieItem({ stream_id: 'x_1', source_id: 'x', name: 'Heat', direct_url: 'http://H/Movie/1.mp4', duration: 100 });

  it.each([
    ['the address after slash and case changes', { directUrl: ' HTTP:\\\\h\\movie\\1.MP4 ' }, true],
    ['the same id from the same source', { mediaId: 'X_1', sourceId: 'x', directUrl: 'http://other' }, true],
    ['the same id from another source', { mediaId: 'x_1', sourceId: 'y', directUrl: 'http://other' }, false],
  ])('a movie matches %s: %s', (_name, entry, same) => {
    expect(isSameEntry(entry, movie)).toBe(same);
  });

  it('matches an episode of the same series and S/E under another address', () => {
    const item = episodeItem(SERIES, ep('e1', 1, 2));
    expect(isSameEntry({ seriesId: 'X_9', seasonNum: 1, episodeNum: 2, directUrl: 'http://elsewhere' }, item)).toBe(true);
    expect(isSameEntry({ seriesId: 'x_9', seasonNum: 1, episodeNum: 3, directUrl: 'http://elsewhere' }, item)).toBe(false);
    expect(item).toMatchObject({ title: 'Harbour - S1E2', episodeTitle: 'Episode 2' });
  });

  it.each([
    ['movie', [movie], 'Heat is already in Mine. Add it anyway?'],
    ['one', [episodeItem(SERIES, ep('e1', 1, 1))], 'Harbour - S1E1 is already in Mine. Add it anyway?'],
    ['all', [episodeItem(SERIES, ep('e1', 1, 1)), episodeItem(SERIES, ep('e2', 1, 2))], 'All 2 selected episodes are already in Mine. Add them anyway?'],
    ['some', [episodeItem(SERIES, ep('e1', 1, 1)), episodeItem(SERIES, ep('e3', 1, 3))], '1 of 2 selected episodes are already in Mine. Add anyway?'],
  ])('the %s duplicate text', (kind, items, text) => {
    const playlist = { items: [movie, episodeItem(SERIES, ep('e1', 1, 1)), episodeItem(SERIES, ep('e2', 1, 2))] };
    const duplicate = duplicatesOf(playlist, items);
    expect(duplicate.kind).toBe(kind);
    expect(duplicateText(t, duplicate, 'Mine')).toBe(text);
  });

  it('finds no duplicate in an empty playlist', () => {
    expect(duplicatesOf({ items: [] }, [movie])).toBe(null);
  });
});

describe('metadata editor fields', () => {
  it('saves trimmed fields, empty ones and a 0 TMDB id as none', () => {
    expect(overrideFromFields({ title: '  Heat ', year: ' ', tmdbId: '0', poster: '', plot: ' Crime. ' }))
      .toEqual({ title: 'Heat', year: null, poster: null, plot: 'Crime.', tmdb_id: null });
    expect(overrideFromFields({ tmdbId: '949' }).tmdb_id).toBe(949);
  });

  it('opens with the override, else the row without quotes in the year', () => {
    const row = { name: 'Heat', year: '"1995"', cover: 'http://p', plot: null };
    expect(editorFields(row, null)).toEqual({ title: 'Heat', year: '1995', tmdbId: '', poster: 'http://p', plot: '' });
    expect(editorFields(row, { title: 'Mine', tmdb_id: 5 })).toMatchObject({ title: 'Mine', tmdbId: '5', poster: '' });
  });

  it('fills from a TV result: first-air year and the backdrop when no poster', () => {
    expect(fieldsFromTmdbResult({ id: 7, name: 'Show', first_air_date: '2001-02-03', backdrop_path: '/b.jpg', overview: 'O' }, (p) => `img${p}`))
      .toEqual({ title: 'Show', year: '2001', poster: 'img/b.jpg', plot: 'O', tmdbId: '7' });
  });
});

describe('trailers', () => {
  it.each([
    ['abc123', 'https://www.youtube.com/watch?v=abc123'],
    ['https://videos.example/t/1', 'https://videos.example/t/1'],
    ['  ', null],
  ])('%j becomes %j', (value, address) => expect(trailerAddress(value)).toBe(address));

  function deps(overrides = {}) {
    return {
      providerInfo: vi.fn(async () => ({ tmdbId: null, youtubeTrailer: 'prov1' })),
      findTmdbByImdbId: vi.fn(async () => ({ movie_results: [{ id: 11 }], tv_results: [{ id: 22 }] })),
      searchTmdbMovies: vi.fn(async () => []),
      searchTmdbTv: vi.fn(async () => []),
      getTmdbMovieVideos: vi.fn(async (_k, id) => [{ site: 'YouTube', type: 'Trailer', key: `m${id}` }]),
      getTmdbTvVideos: vi.fn(async (_k, id) => [{ site: 'YouTube', type: 'Trailer', key: `t${id}` }]),
      ...overrides,
    };
  }

  it('finds a series by its IMDb id without a TMDB id, and takes the provider trailer when the row has none', async () => {
    const d = deps();
    const found = await findTrailers({ series_id: 's', name: 'Show', imdb_id: 'tt123' }, 'series', 'KEY', d);
    expect(found).toEqual({ sourceTrailer: 'https://www.youtube.com/watch?v=prov1', tmdbTrailer: 'https://www.youtube.com/watch?v=t22' });
    expect(d.searchTmdbTv).not.toHaveBeenCalled();
    expect(chosenTrailer(found, 'tmdb')).toBe(found.tmdbTrailer);
    expect(chosenTrailer({ sourceTrailer: null, tmdbTrailer: 'x' }, 'source')).toBe('x');
  });

  it('asks TMDB nothing without a key', async () => {
    const d = deps();
    const found = await findTrailers({ stream_id: 'm', name: 'Heat', youtube_trailer: 'own', tmdb_id: 5 }, 'movie', '', d);
    expect(found).toEqual({ sourceTrailer: 'https://www.youtube.com/watch?v=own', tmdbTrailer: null });
    expect(d.getTmdbMovieVideos).not.toHaveBeenCalled();
  });
});

describe('person', () => {
  const credit = (id, extra) => ({ id, media_type: 'movie', title: `T${id}`, popularity: id, vote_count: id, ...extra });

  it('Known For of an actor leaves out uncredited and archive roles', () => {
    const person = { known_for_department: 'Acting', combined_credits: { cast: [
      credit(1, { character: 'Self (archive footage)' }), credit(2, { character: 'Guard (uncredited)' }),
      credit(3, { character: 'Lead', vote_count: 10 }), credit(4, { media_type: 'tv', name: 'S4', vote_count: 6 }),
    ], crew: [] } };
    const rows = filmography(person);
    expect(rows.find((row) => row.key === 'knownFor').credits.map((c) => c.id)).toEqual([4, 3]);
    expect(rows.map((row) => row.key)).toEqual(['knownFor', 'movies', 'tv']);
  });

  it('Known For of a director is their own department once per title; Other Work only above 3', () => {
    const crew = (id, job, department, extra) => credit(id, { job, department, ...extra });
    const person = { known_for_department: 'Directing', combined_credits: { cast: [], crew: [
      crew(1, 'Director', 'Directing'), crew(1, 'Director', 'Directing', { popularity: 9 }), crew(2, 'Writer', 'Writing'),
      crew(5, 'Editor', 'Editing'), crew(6, 'Editor', 'Editing'), crew(7, 'Editor', 'Editing'),
    ] } };
    const rows = Object.fromEntries(filmography(person).map((row) => [row.key, row.credits]));
    expect(rows.knownFor.map((c) => c.id)).toEqual([1]);
    expect(rows.directing).toHaveLength(2);
    expect(rows.other).toBeUndefined();
    person.combined_credits.crew.push(crew(8, 'Editor', 'Editing'));
    expect(filmography(person).find((row) => row.key === 'other').credits).toHaveLength(4);
  });

  it('links whole-word titles of the biography, longest first, as pieces', () => {
    const credits = [credit(1, { title: 'Heat' }), credit(2, { title: 'Heat Wave' }), credit(9, { title: 'Heat', popularity: 50 }), credit(3, { title: 'Up' })];
    const pieces = biographyPieces('<b>Heat Wave</b> and Heat, not Heater; Up.', credits);
    expect(pieces.map((piece) => [piece.text, piece.credit?.id ?? null])).toEqual([
      ['<b>', null], ['Heat Wave', 2], ['</b> and ', null], ['Heat', 9], [', not Heater; Up.', null],
    ]);
  });
});
