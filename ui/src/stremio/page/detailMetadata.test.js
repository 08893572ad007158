import { describe, expect, it, vi } from 'vitest';
import { loadDetailMetadata } from './detailMetadata.js';

vi.mock('./services.js', () => ({ fetchMeta: async () => null }));

function fakeTmdb() {
  return {
    findTmdbByImdbId: vi.fn(async () => ({ movie_results: [], tv_results: [{ id: 77 }] })),
    getTmdbMovie: vi.fn(async () => ({ imdb_id: 'tt0001', runtime: 101, genres: [{ name: 'Drama' }] })),
    getTmdbTv: vi.fn(async () => ({
      external_ids: { imdb_id: 'tt0002' }, episode_run_time: [44], genres: [{ name: 'Crime' }], origin_country: ['GB'],
      overview: 'From TMDB', backdrop_path: '/b.jpg',
    })),
    getTmdbMovieCredits: vi.fn(async () => ({ cast: Array.from({ length: 15 }, (_, i) => ({ id: i, name: `P${i}` })) })),
    getTmdbTvCredits: vi.fn(async () => ({ cast: [{ id: 1, name: 'Lead' }] })),
    getTmdbMovieVideos: vi.fn(async () => []),
    getTmdbTvVideos: vi.fn(async () => [{ site: 'YouTube', type: 'Trailer', key: 'abc' }]),
    getTmdbMovieRecommendations: vi.fn(async () => []),
    getTmdbTvRecommendations: vi.fn(async () => [{ id: 5, name: 'Like it' }]),
  };
}

describe('a detail view\'s metadata', () => {
  it('leaves a TMDB title alone without a key', async () => {
    const tmdb = fakeTmdb();
    const meta = { id: 'tmdb:5', type: 'movie', name: 'X' };
    expect(await loadDetailMetadata(meta, { key: '', addons: [], tmdb, fetchMeta: vi.fn() }))
      .toEqual({ meta, cast: [], trailerUrl: null, recommendations: [] });
    expect(tmdb.getTmdbMovie).not.toHaveBeenCalled();
  });

  it('finds a TMDB series under its IMDb id and keeps the listed rating', async () => {
    const tmdb = fakeTmdb();
    const lookup = vi.fn(async (addons, type, id) => ({ id, type, name: 'Found', country: 'US' }));
    const result = await loadDetailMetadata({ id: 'tmdb:77', type: 'series', imdbRating: '8.1' }, { key: 'k', addons: ['a'], tmdb, fetchMeta: lookup });
    expect(lookup).toHaveBeenCalledWith(['a'], 'series', 'tt0002');
    expect(result.meta).toMatchObject({ id: 'tt0002', name: 'Found', imdbRating: '8.1', country: 'United Kingdom' });
    expect(result.cast).toEqual([{ id: 1, name: 'Lead' }]);
    expect(result.trailerUrl).toContain('abc');
    expect(result.recommendations).toEqual([{ id: 5, name: 'Like it', media_type: 'tv' }]);
  });

  it('completes an IMDb title the addons do not know from the other kind TMDB found it as', async () => {
    const tmdb = fakeTmdb();
    const result = await loadDetailMetadata({ id: 'tt9', type: 'movie', name: 'Odd' }, { key: 'k', addons: [], tmdb, fetchMeta: async () => null });
    expect(tmdb.getTmdbTv).toHaveBeenCalledWith('k', '77');
    expect(result.meta).toMatchObject({ id: 'tt9', description: 'From TMDB', genres: ['Crime'], runtime: '44 min' });
    expect(result.meta.background).toMatch(/original\/b\.jpg$/);
  });
});
