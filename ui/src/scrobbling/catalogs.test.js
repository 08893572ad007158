import { describe, expect, it } from 'vitest';
import { CACHE_MS, createTraktCatalogs } from './catalogs.js';
import { ORIGIN, scrobbleHarness } from './testing.js';

const movie = (n, extra = {}) => ({ title: `Movie ${n}`, year: 2000 + n, rating: 7.25, ids: { imdb: `tt${String(n).padStart(7, '0')}` }, ...extra });
const show = { title: 'The Wire', year: 2002, ids: { imdb: 'tt0306414' } };

function harness(options) {
  const h = scrobbleHarness({ linked: true, ...options });
  const catalogs = createTraktCatalogs({ scrobbler: h.scrobbler, endpoint: h.endpoint, now: () => h.clock.now });
  return { ...h, catalogs };
}

describe('Trakt catalogues', () => {
  it('converts wrapped and direct answers, dropping titles without an IMDb id', async () => {
    const { fake, catalogs } = harness();
    fake.catalogs['/movies/trending'] = [{ watchers: 3, movie: movie(1) }, { watchers: 2, movie: { title: 'No id', ids: {} } }];
    fake.catalogs['/recommendations/shows'] = [show, { title: 'Nameless', ids: { tmdb: 5 } }];
    expect(await catalogs.fetchTraktCatalog('trending-movies')).toEqual({
      items: [{ id: 'tt0000001', type: 'movie', name: 'Movie 1', poster: `${ORIGIN}/posters/poster/medium/tt0000001/img`, imdbRating: '7.3', year: 2001 }],
      hasMore: false,
    });
    const recommended = await catalogs.fetchTraktCatalog('recommendations-shows');
    expect(recommended.items.map((item) => [item.id, item.type])).toEqual([['tt0306414', 'series']]);
    expect(fake.calls('trakt', '/movies/trending')[0].query).toEqual({ limit: '30', page: '1' });
  });

  it('history keeps one row per title, a show named after its latest episode', async () => {
    const { fake, catalogs } = harness();
    const watched = (season, number, at) => ({ type: 'episode', watched_at: at, episode: { season, number }, show });
    fake.catalogs['/users/me/history'] = [
      watched(1, 2, '2024-04-02T10:00:00Z'), watched(1, 5, '2024-04-05T10:00:00Z'), watched(1, 3, '2024-04-03T10:00:00Z'),
      { type: 'movie', watched_at: '2024-04-01T10:00:00Z', movie: movie(1) },
      { type: 'movie', watched_at: '2024-04-06T10:00:00Z', movie: movie(1) },
    ];
    const { items } = await catalogs.fetchTraktCatalog('history');
    expect(items.map(({ id, name, releaseInfo, traktSeason, traktEpisode }) => [id, name, releaseInfo, traktSeason, traktEpisode])).toEqual([
      ['tt0306414', 'The Wire — S1:E5', 'S1:E5', 1, 5],
      ['tt0000001', 'Movie 1', undefined, undefined, undefined],
    ]);
  });

  it('a full page has more, and is cached for 30 minutes except the resume list', async () => {
    const { fake, catalogs, clock } = harness();
    const thirty = Array.from({ length: 30 }, (_, i) => ({ movie: movie(i + 1) }));
    fake.catalogs['/users/me/watchlist'] = thirty;
    fake.catalogs['/sync/playback'] = [{ type: 'movie', progress: 42.5, movie: movie(7) }];
    const first = await catalogs.fetchTraktCatalog('watchlist');
    expect(first.items).toHaveLength(30);
    expect(first.hasMore).toBe(true);
    clock.now += CACHE_MS - 1;
    await catalogs.fetchTraktCatalog('watchlist');
    expect(fake.calls('trakt', '/users/me/watchlist')).toHaveLength(1);
    clock.now += 1;
    await catalogs.fetchTraktCatalog('watchlist');
    expect(fake.calls('trakt', '/users/me/watchlist')).toHaveLength(2);

    expect((await catalogs.fetchTraktCatalog('playback')).items[0].progress).toBe(42.5);
    await catalogs.fetchTraktCatalog('playback');
    expect(fake.calls('trakt', '/sync/playback')).toHaveLength(2);
  });

  it.each([
    ['an unknown type', (c) => c.fetchTraktCatalog('boxoffice'), {}],
    ['a failing answer', (c) => c.fetchTraktCatalog('trending-shows'), { cue: ['/shows/trending', { status: 503 }] }],
    ['an unlinked account', (c) => c.fetchTraktCatalog('trending-shows'), { linked: false }],
  ])('gives an empty page for %s', async (_name, run, { cue, linked = true }) => {
    const { fake, catalogs } = harness({ linked });
    if (cue) fake.cue(...cue);
    expect(await run(catalogs)).toEqual({ items: [], hasMore: false });
  });

  it('lists the user\'s lists and converts a list\'s items', async () => {
    const { fake, catalogs } = harness();
    fake.lists = [{ name: 'Noir', ids: { trakt: 11, slug: 'noir' } }];
    fake.listItems.noir = [
      { type: 'movie', movie: movie(3) },
      { type: 'episode', episode: { season: 2, number: 4 }, show },
    ];
    expect(await catalogs.fetchTraktLists()).toEqual([{ id: { trakt: 11, slug: 'noir' }, name: 'Noir' }]);
    const page = await catalogs.fetchTraktListCatalog('noir');
    expect(page.items.map((item) => [item.id, item.type, item.name])).toEqual([
      ['tt0000003', 'movie', 'Movie 3'], ['tt0306414', 'series', 'The Wire'],
    ]);
  });
});
