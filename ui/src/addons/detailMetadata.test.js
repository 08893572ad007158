import { act, renderHook } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { loadDetailMetadata, useAddonDetailMetadata } from './detailMetadata.js';

const people = (count) => Array.from({ length: count }, (_, i) => ({ id: i + 1, name: `Person ${i + 1}` }));

function tmdbStub({ found = null } = {}) {
  const tvDetails = {
    id: 1399, name: 'Show', overview: 'From TMDB.', genres: [{ id: 1, name: 'Drama' }], episode_run_time: [52],
    backdrop_path: '/back.jpg', external_ids: { imdb_id: 'tt0944947' }, original_language: 'de',
    spoken_languages: [{ iso_639_1: 'de', english_name: 'German' }], origin_country: ['DE'],
  };
  const movieDetails = { id: 603, title: 'Film', imdb_id: 'tt0000603', runtime: 136, genres: [{ name: 'Action' }], backdrop_path: '/m.jpg' };
  return {
    fetchMeta: vi.fn(async () => found),
    getTmdbTv: vi.fn(async () => tvDetails),
    getTmdbMovie: vi.fn(async () => movieDetails),
    findTmdbByImdbId: vi.fn(async (key, id) => (id === 'tt0000603'
      ? { movie_results: [{ id: 603 }], tv_results: [{ id: 77 }] }
      : { movie_results: [], tv_results: [] })),
    getTmdbTvCredits: vi.fn(async () => ({ cast: people(14) })),
    getTmdbMovieCredits: vi.fn(async () => ({ cast: people(3) })),
    getTmdbTvVideos: vi.fn(async () => [{ site: 'YouTube', type: 'Trailer', key: 'abc' }]),
    getTmdbMovieVideos: vi.fn(async () => []),
    getTmdbTvRecommendations: vi.fn(async () => people(25)),
    getTmdbMovieRecommendations: vi.fn(async () => []),
  };
}

async function load(meta, { key = 'token', found } = {}) {
  const services = tmdbStub({ found });
  const parts = {};
  await loadDetailMetadata({ meta, addons: ['addons'], key, services, update: (part) => Object.assign(parts, part) });
  return { parts, services };
}

describe('detail metadata', () => {
  it('reads a "tmdb:" series through its IMDb id: the addons\' meta with TMDB\'s names, 12 cast, 20 recommendations', async () => {
    const found = { id: 'tt0944947', type: 'series', name: 'Show', country: 'USA', videos: [] };
    const { parts, services } = await load({ id: 'tmdb:1399', type: 'series', name: 'Show', imdbRating: '8.4' }, { found });
    expect(services.getTmdbTv).toHaveBeenCalledWith('token', '1399');
    expect(services.fetchMeta).toHaveBeenCalledWith(['addons'], 'series', 'tt0944947');
    expect(parts.meta).toEqual({ ...found, imdbRating: '8.4', country: 'Germany', language: 'German' });
    expect([parts.cast.length, parts.recommendations.length, parts.castLoading]).toEqual([12, 20, false]);
    expect(parts.recommendations[0].media_type).toBe('tv');
    expect(parts.trailerUrl).toBe('https://www.youtube.com/watch?v=abc');
  });

  it('completes a meta no addon knows from TMDB, and does nothing for a "tmdb:" id without a key', async () => {
    const { parts, services } = await load({ id: 'tt0000603', type: 'movie', name: 'Film', description: 'old' });
    expect(services.getTmdbMovie).toHaveBeenCalledWith('token', 603);
    expect(parts.meta).toMatchObject({
      id: 'tt0000603', genres: ['Action'], runtime: '136 min', background: 'https://image.tmdb.org/t/p/original/m.jpg', description: 'old',
    });

    const without = await load({ id: 'tmdb:9', type: 'movie' }, { key: '' });
    expect(without.parts).toEqual({ castLoading: false, recommendationsLoading: false });
    expect(Object.values(without.services).every((service) => service.mock.calls.length === 0)).toBe(true);
  });

  it('loads once per title and drops the answers of a title no longer shown', async () => {
    let release;
    const services = tmdbStub();
    services.findTmdbByImdbId = vi.fn(() => new Promise((resolve) => { release = resolve; }));
    const { result, rerender } = renderHook(({ meta }) => useAddonDetailMetadata(meta, { addons: [], tmdbKey: 'k', services }), {
      initialProps: { meta: { id: 'tt1', type: 'series' } },
    });
    expect(result.current.castLoading).toBe(true);
    rerender({ meta: { id: 'tt1', type: 'series', name: 'same title, new object' } });
    expect(services.findTmdbByImdbId).toHaveBeenCalledTimes(1);
    const first = release;
    rerender({ meta: { id: 'tt2', type: 'series' } });
    await act(async () => first({ movie_results: [], tv_results: [{ id: 1399 }] }));
    expect(result.current.cast).toBeUndefined();
    await act(async () => release({ movie_results: [], tv_results: [{ id: 1399 }] }));
    expect(result.current.cast).toHaveLength(12);
  });
});
