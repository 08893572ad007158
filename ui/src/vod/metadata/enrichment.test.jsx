import { describe, expect, it } from 'vitest';
import { act, renderHook } from '@testing-library/react';
import { TMDB_MOVIES, createMetadataServer } from '../../../../tests/fakes/metadata_server.mjs';
import { createTvmazeServer } from '../../../../tests/fakes/tvmaze_server.mjs';
import { fetchFrom } from '../../test/fakeShellFetch.js';
import { openLibrary } from '../../test/libraryHarness.js';
import { createEnrichmentHooks } from './hooks.js';
import { createMetadataServices } from './services.js';

const TOKEN = 'good-token';
const NOW = Date.UTC(2024, 4, 1, 12);
const DAY_MS = 86_400_000;
const IMAGES = 'https://image.tmdb.org/t/p';
const BASES = { tmdb: 'http://tmdb.test', tvmaze: 'http://tvmaze.test' };

// The library on sql.js, TMDB and TVmaze on their fakes, a provider that
// answers the given TMDB ids by stream id.
async function setup({ movies = [], series = [], providerIds = {}, settings = {} } = {}) {
  const { db, file } = await openLibrary();
  for (const row of movies) await db.vodMovies.put({ source_id: 'x1', ...row });
  for (const row of series) await db.vodSeries.put({ source_id: 'x1', ...row });
  const tmdb = createMetadataServer();
  const tvmaze = createTvmazeServer();
  const routes = { [BASES.tmdb]: fetchFrom(tmdb).fetch, [BASES.tvmaze]: fetchFrom(tvmaze).fetch };
  const askedProvider = [];
  const services = createMetadataServices({
    fetch: (url, options) => routes[new URL(url).origin](url, options),
    base: (name) => BASES[name],
    settings: () => ({ tmdbLanguage: 'en-US', ...settings }),
    db,
    providerTmdbId: async (row) => {
      askedProvider.push(row.stream_id);
      return providerIds[row.stream_id] ?? null;
    },
    now: () => NOW,
  });
  const movie = (id) => file.run('SELECT * FROM vodMovies WHERE stream_id = ?', [id])[0];
  const show = (id) => file.run('SELECT * FROM vodSeries WHERE series_id = ?', [id])[0];
  return { db, tmdb, tvmaze, services, enrichment: services.enrichment, movie, show, askedProvider };
}

const daysAgo = (days) => new Date(NOW - days * DAY_MS).toISOString();
const [LOOP_RUNNER] = TMDB_MOVIES;

describe('plot, genre and rating', () => {
  const matched = (matchAttempted) => ({
    stream_id: 'x1_7', name: 'Loop Runner', tmdb_id: 604, match_attempted: matchAttempted, plot: 'Another film.', genre: 'Drama', rating: 5,
  });

  it('matches a movie again after 7 days: the provider\'s other id wins and the TMDB values replace the row\'s', async () => {
    const fx = await setup({ movies: [matched(daysAgo(8))], providerIds: { x1_7: 603 } });
    const shown = await fx.enrichment.fetchSynopsis(await fx.db.vodMovies.get('x1_7'), TOKEN);
    expect(shown).toEqual({ plot: LOOP_RUNNER.overview, genre: 'Action, Science Fiction', rating: '8.2' });
    expect(fx.movie('x1_7')).toMatchObject({
      tmdb_id: 603, plot: LOOP_RUNNER.overview, genre: 'Action, Science Fiction', rating: 8.2, match_attempted: new Date(NOW).toISOString(),
    });
    expect(fx.tmdb.paths).toEqual(['/3/movie/603']);
  });

  it('leaves a complete row with a recent match alone', async () => {
    const fx = await setup({ movies: [matched(daysAgo(6))], providerIds: { x1_7: 603 } });
    expect(await fx.enrichment.fetchSynopsis(await fx.db.vodMovies.get('x1_7'), TOKEN)).toBeNull();
    expect([fx.askedProvider, fx.tmdb.paths, fx.movie('x1_7').tmdb_id]).toEqual([[], [], 604]);
  });

  it('keeps a positive rating of an unmatched movie and fills its plot and genres from the cleaned title\'s first hit', async () => {
    const fx = await setup({ movies: [{ stream_id: 'x1_8', name: 'EN - Loop Runner (1999) 4K', year: '1999', rating: '"6.5"' }] });
    await fx.enrichment.fetchSynopsis(await fx.db.vodMovies.get('x1_8'), TOKEN);
    expect(fx.askedProvider).toEqual(['x1_8']);
    expect(fx.tmdb.requests.map((request) => request.path)).toEqual(['/3/search/movie', '/3/movie/603']);
    expect(fx.movie('x1_8')).toMatchObject({
      tmdb_id: 603, plot: LOOP_RUNNER.overview, genre: 'Action, Science Fiction', rating: '"6.5"', match_attempted: new Date(NOW).toISOString(),
    });
  });

  it('does nothing for a movie without a TMDB token', async () => {
    const fx = await setup({ movies: [{ stream_id: 'x1_9', name: 'Loop Runner' }] });
    expect(await fx.enrichment.fetchSynopsis(await fx.db.vodMovies.get('x1_9'), '')).toBeNull();
    expect([fx.tmdb.paths, fx.tvmaze.targets, fx.movie('x1_9').plot]).toEqual([[], [], null]);
  });
});

describe('a series without a TMDB token', () => {
  it('gets its backdrop, plot, genres, rating, cast and episode stills from TVmaze', async () => {
    const fx = await setup({ series: [{ series_id: 'x1_s1', name: 'Kitchen Nights', rating: '0' }] });
    const row = () => fx.db.vodSeries.get('x1_s1');
    expect(await fx.enrichment.fetchBackdrop(await row(), '')).toBe('http://127.0.0.1:9/poster.jpg');
    await fx.enrichment.fetchSynopsis(await row(), '');
    await fx.enrichment.fetchCredits(await row(), '');
    const extras = await fx.enrichment.fetchSeriesExtras(await row(), '');
    expect(fx.show('x1_s1')).toMatchObject({
      backdrop_path: 'http://127.0.0.1:9/poster.jpg', imdb_id: 'tt0100100', plot: 'A cooking show.', genre: 'Food, Reality',
      rating: '7.9', cast: 'Ada Cook, Ben Baker, Cy Chef, Di Diner, Ed Eater', tmdb_id: null,
    });
    expect(extras.logo).toBe('http://127.0.0.1:9/poster.jpg');
    expect(extras.episodes['1_1']).toEqual({
      image: 'http://127.0.0.1:9/still-1001-m.jpg', summary: 'Past', airDate: expect.any(String), rating: 7.5,
    });
    expect(Object.keys(extras.episodes)).toEqual(['1_1', '1_2', '1_3', '2_1']);
    expect(fx.tmdb.paths).toEqual([]);
  });
});

describe('with a TMDB token', () => {
  it('reads a series\' logo, IMDb id and every season in turn, and writes the ids it lacked', async () => {
    const fx = await setup({ series: [{ series_id: 'x1_s2', name: 'Harbour Kings', year: '2011' }] });
    const extras = await fx.enrichment.fetchSeriesExtras(await fx.db.vodSeries.get('x1_s2'), TOKEN);
    expect(extras).toMatchObject({ tmdbId: 1399, imdbId: 'tt0944947', logo: `${IMAGES}/original/logo-en.png` });
    expect(Object.keys(extras.episodes)).toEqual(['1_1', '1_2', '2_1']);
    expect(extras.episodes['2_1']).toEqual({
      image: `${IMAGES}/w300/harbour-s2e1.jpg`, summary: 'Episode 1 of season 2.', airDate: '2012-04-11', rating: 7.1,
    });
    expect(fx.tmdb.paths.filter((path) => path.includes('/season/'))).toEqual(['/3/tv/1399/season/1', '/3/tv/1399/season/2']);
    expect(fx.show('x1_s2')).toMatchObject({ tmdb_id: 1399, imdb_id: 'tt0944947' });
  });

  it('gives a movie its extras and credits, and a newly saved override without an id matches again', async () => {
    const fx = await setup({
      movies: [{ stream_id: 'x1_5', name: 'Loop Runner', tmdb_id: 604, match_attempted: daysAgo(1), cast: 'Kept Cast' }],
      providerIds: { x1_5: 603 },
    });
    const row = await fx.db.vodMovies.get('x1_5');
    const plain = await fx.enrichment.fetchMovieExtras(row, TOKEN);
    expect(plain).toMatchObject({ tmdbId: 604, country: 'Germany, France', language: 'German', cast: [{ name: 'Actor 1' }, { name: 'Actor 2' }] });
    expect(fx.askedProvider).toEqual([]);

    const again = await fx.enrichment.fetchMovieExtras(row, TOKEN, { overrideChanged: true, overrideTmdbId: null });
    expect(again).toMatchObject({ tmdbId: 603, imdbId: 'tt0000603', country: 'United States', language: 'English', logo: `${IMAGES}/original/logo-en.png` });
    expect(again.cast).toHaveLength(12);
    expect(again.cast[0]).toEqual({ id: 100, name: 'Actor 1', character: 'Role 1', photo: `${IMAGES}/w185/person-100.jpg` });
    expect(fx.movie('x1_5')).toMatchObject({ tmdb_id: 603, imdb_id: 'tt0000603', match_attempted: new Date(NOW).toISOString() });

    const credits = await fx.enrichment.fetchCredits(await fx.db.vodMovies.get('x1_5'), TOKEN);
    expect(credits).toEqual({ cast: 'Actor 1, Actor 2, Actor 3, Actor 4, Actor 5', director: 'Lana Frame, Lily Frame' });
    expect(fx.movie('x1_5')).toMatchObject({ cast: 'Kept Cast', director: 'Lana Frame, Lily Frame' });
  });

  it('gives a row its cast with photos and recommended titles, matching a row without an id by its title', async () => {
    const fx = await setup({ movies: [{ stream_id: 'x1_8', name: 'Loop Runner', tmdb_id: 603 }], series: [{ series_id: 'x1_s1', name: 'Harbour Kings (2011)' }] });
    const film = await fx.enrichment.fetchRelated(await fx.db.vodMovies.get('x1_8'), TOKEN);
    expect(film.cast).toHaveLength(14);
    expect(film.cast[0]).toEqual({ id: 100, name: 'Actor 1', character: 'Role 1', photo: `${IMAGES}/w185/person-100.jpg` });
    expect(film.recommendations).toEqual([{
      id: 604, tmdbId: 604, type: 'movie', title: 'Loop Runner Returns', poster: `${IMAGES}/w342/loop-runner-returns-poster.jpg`, rating: 7.1, year: '2003',
    }]);
    const show = await fx.enrichment.fetchRelated(await fx.db.vodSeries.get('x1_s1'), TOKEN);
    expect(show.cast.map((member) => member.name)).toEqual(['Actor 1', 'Actor 2', 'Actor 3', 'Actor 4', 'Actor 5', 'Actor 6']);
    expect(show.recommendations).toEqual([]);
    expect(await fx.enrichment.fetchRelated(await fx.db.vodMovies.get('x1_8'), '')).toBeNull();
  });

  it('shows the rating-poster backdrop only for a tier 2 key, else the row\'s, else fetches and stores one', async () => {
    const fx = await setup({ movies: [{ stream_id: 'x1_1', name: 'Loop Runner', tmdb_id: 603, backdrop_path: '/own.jpg' }, { stream_id: 'x1_2', name: 'Loop Runner Returns' }] });
    const cases = [
      [{ posterDbApiKey: 't2-key', rpdbBackdropsEnabled: true }, 'https://api.ratingposterdb.com/t2-key/tmdb/backdrop-default/movie-603.jpg'],
      [{ posterDbApiKey: 't1-key', rpdbBackdropsEnabled: true }, `${IMAGES}/w1280/own.jpg`],
      [{ posterDbApiKey: 't2-key', rpdbBackdropsEnabled: false }, `${IMAGES}/w1280/own.jpg`],
    ];
    for (const [settings, url] of cases) {
      const { enrichment } = createMetadataServices({ settings: () => settings, db: fx.db });
      expect(enrichment.knownBackdrop(await fx.db.vodMovies.get('x1_1')), JSON.stringify(settings)).toBe(url);
    }
    const bare = await fx.db.vodMovies.get('x1_2');
    expect(fx.enrichment.knownBackdrop(bare)).toBeNull();
    expect(await fx.enrichment.fetchBackdrop(bare, TOKEN, 'medium')).toBe(`${IMAGES}/w780/loop-runner-returns-backdrop.jpg`);
    expect(fx.movie('x1_2')).toMatchObject({ tmdb_id: 604, backdrop_path: '/loop-runner-returns-backdrop.jpg' });
  });

  it('looks up a playing item\'s poster and TMDB id', async () => {
    const fx = await setup({ movies: [{ stream_id: 'x1_3', name: 'Loop Runner', tmdb_id: 603 }] });
    expect(await fx.services.lookupTmdbPoster({ type: 'movie', title: 'EN - Loop Runner Returns', year: 2003 }, TOKEN))
      .toBe(`${IMAGES}/w342/loop-runner-returns-poster.jpg`);
    expect(await fx.services.lookupTmdbPoster({ type: 'series', tmdbId: 1399 }, TOKEN)).toBe(`${IMAGES}/w342/harbour-kings-poster.jpg`);
    expect(await fx.services.lookupTmdbPoster({ type: 'movie', title: 'Loop Runner' }, '')).toBeNull();
    const ids = [];
    for (const item of [{ tmdbId: '42' }, { type: 'movie', mediaId: 'x1_3' }, { type: 'movie', mediaId: 'x1_4', source_id: 'x1' }, { type: 'series', seriesId: 'none' }]) {
      ids.push(await fx.services.lookupTmdbId(item));
    }
    expect(ids).toEqual([42, 603, null, null]);
    expect(fx.askedProvider).toEqual(['x1_4']);
  });
});

describe('enrichment hooks', () => {
  it('drop an answer that arrives after the view moved to another row', async () => {
    const pending = new Map();
    const hooks = createEnrichmentHooks({
      fetchSynopsis: (row) => new Promise((resolve) => pending.set(row.stream_id, resolve)),
    });
    const first = { stream_id: 'a', name: 'A' };
    const second = { stream_id: 'b', name: 'B', genre: 'Own genre' };
    const { result, rerender } = renderHook(({ row }) => hooks.useVodSynopsis(row, TOKEN), { initialProps: { row: first } });
    await act(async () => {});
    await act(async () => rerender({ row: second }));
    await act(async () => pending.get('b')({ plot: 'Plot of B', genre: 'B genre', rating: '7' }));
    expect(result.current).toEqual({ plot: 'Plot of B', genre: 'Own genre', rating: '7' });
    await act(async () => pending.get('a')({ plot: 'Plot of A', genre: 'A genre', rating: '1' }));
    expect(result.current).toEqual({ plot: 'Plot of B', genre: 'Own genre', rating: '7' });
    expect([...pending.keys()]).toEqual(['a', 'b']);
  });
});
