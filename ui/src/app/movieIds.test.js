import { describe, expect, it, vi } from 'vitest';
import { lookupMovieIds } from './movieIds.js';

describe('lookupMovieIds', () => {
  it.each([
    ['the row\'s TMDB id', { tmdb_id: 603, imdb_id: null }, 9, { tmdbId: 603, imdbId: null }, false],
    ['the row\'s IMDb id', { tmdb_id: 0, imdb_id: 'tt0133093' }, 9, { tmdbId: 0, imdbId: 'tt0133093' }, false],
    ['the provider\'s id for a row without ids', { tmdb_id: null, imdb_id: '' }, 604, { tmdbId: 604, imdbId: null }, true],
    ['the provider\'s id for a film not stored', undefined, 605, { tmdbId: 605, imdbId: null }, true],
    ['nothing when the provider knows none', undefined, null, null, true],
    ['nothing when the provider fails', undefined, new Error('offline'), null, true],
  ])('%s', async (_case, row, provided, expected, asksProvider) => {
    const providerTmdbId = vi.fn(async () => { if (provided instanceof Error) throw provided; return provided; });
    const found = await lookupMovieIds('src', '42', { readMovie: async () => row, providerTmdbId });
    expect(found).toEqual(expected);
    expect(providerTmdbId.mock.calls).toEqual(asksProvider ? [['src', '42']] : []);
  });
});
