import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { useSettingsStore } from '../../settings/store.js';
import { useUIStore } from '../../uiState/uiStore.js';
import ServiceCatalogView from './ServiceCatalogView.jsx';
import { VodHero, VodHomeRows } from './VodHome.jsx';
import StremioServiceRail from './StremioServiceRail.jsx';
import { HoverDetailsProvider, CLOSE_DELAY_MS, OPEN_DELAY_MS } from './HoverCard.jsx';
import { useHoverCardHandlers } from './hoverContext.js';
import { placeHoverCard } from './hoverPlacement.js';
import { findMetadataAddon, toHomeItem } from './homeItems.js';
import { allSections, categoriesFor, createServiceDiscover, tmdbPagesFor } from './serviceCatalog.js';
import { AddonSourcesContext } from './sources.js';
import { STREAMING_SERVICES, providerFilter } from '../streamingServices.js';
import { DEFAULT_STREAMING_SERVICES } from '../../settings/defaults.js';

const BASE = 'http://127.0.0.1:9';

// A TMDB discover stand-in: `count` results a page per kind, ids unique per kind and page.
function fakeTmdb({ status = 200, counts = { movie: 20, tv: 20 } } = {}) {
  const asked = [];
  const fetch = vi.fn(async (url, options) => {
    const address = new URL(url);
    const kind = address.pathname.split('/').pop();
    const page = Number(address.searchParams.get('page'));
    asked.push({ kind, page, query: Object.fromEntries(address.searchParams), headers: options.headers });
    const results = Array.from({ length: counts[kind] ?? 0 }, (_, index) => ({
      id: (kind === 'movie' ? 1 : 100000) + page * 100 + index, title: `M${page}-${index}`, name: `S${page}-${index}`,
      poster_path: `/p${page}-${index}.jpg`, vote_average: index % 2 ? 7.25 : 0, release_date: '2021-02-03', first_air_date: '2019-01-01',
    }));
    return { ok: status >= 200 && status < 300, status, json: async () => ({ results }) };
  });
  return { fetch, asked, discover: createServiceDiscover({ fetch, base: () => BASE }) };
}

const category = (type, id) => categoriesFor(type).find((entry) => entry.id === id);

afterEach(() => {
  vi.useRealTimers();
  useSettingsStore.setState({ tmdbApiKey: '' });
});

describe('service table', () => {
  it('is the settings\' default order, with each service\'s providers, tint, logo heights and filter', () => {
    expect(STREAMING_SERVICES.map((service) => service.key)).toEqual([...DEFAULT_STREAMING_SERVICES]);
    expect(providerFilter('paramount')).toBe('531|582|1715|1854');
    expect(STREAMING_SERVICES.find((service) => service.key === 'disney')).toMatchObject({
      tint: '#0E47A1', logo: '/services/disney.svg', logoHeight: { view: 46, home: 38 }, filter: 'brightness(0) invert(1)',
    });
    expect(STREAMING_SERVICES.filter((service) => service.logoHeight.home !== 24).map((service) => service.key)).toEqual(['disney', 'paramount']);
  });
});

describe('service catalogue requests', () => {
  it('asks four TMDB pages per view page, the service\'s providers and the pill\'s genres per side', async () => {
    expect(tmdbPagesFor(1)).toEqual([1, 2, 3, 4]);
    expect(tmdbPagesFor(2)).toEqual([5, 6, 7, 8]);

    const tmdb = fakeTmdb();
    const page = await tmdb.discover.loadViewPage({ key: 'k', service: 'prime', category: category(undefined, 'horror'), viewPage: 2 });
    expect(tmdb.asked.map(({ kind, page: n }) => `${kind}${n}`).sort()).toEqual(
      ['movie5', 'movie6', 'movie7', 'movie8', 'tv5', 'tv6', 'tv7', 'tv8'],
    );
    for (const { kind, query, headers } of tmdb.asked) {
      expect(query).toMatchObject({
        with_watch_providers: '9|119', watch_region: 'US', with_watch_monetization_types: 'flatrate|free|ads',
        sort_by: 'popularity.desc', include_adult: 'false', with_genres: kind === 'movie' ? '27' : '9648',
      });
      expect(query.language).toBeUndefined();
      expect(headers).toEqual({ Authorization: 'Bearer k', Accept: 'application/json' });
    }
    expect(page.movies[1]).toEqual({
      id: 'tmdb:502', type: 'movie', name: 'M5-1', poster: expect.stringContaining('/t/p/w342/p5-1.jpg'), background: null,
      description: '', releaseInfo: '2021', imdbRating: '7.3',
    });
    expect(page.movies[0].imdbRating).toBeUndefined();
  });

  it.each([
    ['movie', ['all', 'docs', 'anim', 'kids', 'action', 'comedy', 'drama', 'horror', 'scifi', 'thriller', 'romance'], { movies: true, series: false }],
    ['series', ['all', 'docs', 'anim', 'kids', 'reality', 'action', 'comedy', 'drama', 'horror', 'scifi'], { movies: false, series: true }],
    [undefined, ['all', 'movies', 'tv', 'docs', 'anim', 'kids', 'reality', 'action', 'comedy', 'drama', 'horror', 'scifi', 'thriller', 'romance'], { movies: true, series: true }],
  ])('the %s page offers its pills and asks only its side', (type, ids, all) => {
    const pills = categoriesFor(type);
    expect(pills.map((entry) => entry.id)).toEqual(ids);
    expect(pills[0]).toMatchObject(all);
  });

  it('"All" ranks the first ten of each side, the series top ten only with ten series', () => {
    const items = (prefix, count) => Array.from({ length: count }, (_, index) => ({ id: `${prefix}${index}` }));
    const full = allSections(items('m', 40), items('s', 25));
    expect(full.map(({ key, items: shown }) => [key, shown.length])).toEqual([['topMovies', 10], ['moreMovies', 20], ['topSeries', 10], ['moreSeries', 15]]);
    expect(allSections(items('m', 12), items('s', 9)).map(({ key }) => key)).toEqual(['topMovies', 'moreMovies']);
  });
});

describe('ServiceCatalogView', () => {
  it('shows TMDB\'s status when discover is refused', async () => {
    const tmdb = fakeTmdb({ status: 401 });
    render(<ServiceCatalogView service="netflix" type="movie" tmdbKey="bad" discover={tmdb.discover} onBack={() => {}} onItemClick={() => {}} />);
    expect((await screen.findByRole('alert')).textContent).toContain('TMDB responded with status 401');
  });

  it('asks nothing without a TMDB key', () => {
    const tmdb = fakeTmdb();
    render(<ServiceCatalogView service="netflix" type="movie" tmdbKey="" discover={tmdb.discover} onBack={() => {}} onItemClick={() => {}} />);
    expect(tmdb.fetch).not.toHaveBeenCalled();
  });

  it('ranks "All" with the service name, and a pill\'s grid loads TMDB pages 5 to 8 near its bottom', async () => {
    const tmdb = fakeTmdb({ counts: { movie: 20, tv: 2 } });
    const open = vi.fn();
    render(<ServiceCatalogView service="hulu" tmdbKey="k" discover={tmdb.discover} onBack={() => {}} onItemClick={open} />);
    expect(await screen.findByRole('region', { name: 'Top 10 Movies on Hulu' })).toBeTruthy();
    expect(screen.queryByRole('region', { name: 'Top 10 Series on Hulu' })).toBeNull();
    expect(screen.getByText('Popular movies and series currently streaming on Hulu in your region.')).toBeTruthy();
    fireEvent.click(screen.getAllByRole('button', { name: 'M1-0' })[0]);
    expect(open).toHaveBeenCalledWith(expect.objectContaining({ id: 'tmdb:101', type: 'movie' }));

    fireEvent.click(screen.getByRole('tab', { name: 'Comedy' }));
    await screen.findAllByRole('button', { name: 'S4-1' });
    tmdb.asked.length = 0;
    // jsdom lays nothing out, so every height is 0 and the bottom is always near.
    fireEvent.scroll(document.querySelector('.svc-view'));
    await waitFor(() => expect(tmdb.asked.map(({ page }) => page).sort()).toEqual([5, 5, 6, 6, 7, 7, 8, 8]));
    expect(tmdb.asked.every(({ query }) => query.with_genres === '35')).toBe(true);
  });
});

describe('home rows of the metadata addon', () => {
  const META = { id: 'tt1', name: 'Far Shore', poster: 'p.jpg', background: 'b.jpg', description: 'Sea.', genres: ['Drama', 'War'], imdbRating: '7.8', releaseInfo: '2020', logo: 'l.png', runtime: '98 min' };

  it('finds the addon by id or address and shapes its metas like library rows', () => {
    expect(findMetadataAddon([{ id: 'x', baseUrl: 'http://a' }, { id: 'y', baseUrl: 'http://v3-cinemeta.example' }])?.id).toBe('y');
    expect(findMetadataAddon([{ id: 'com.linvo.cinemeta', baseUrl: 'http://a' }])?.id).toBe('com.linvo.cinemeta');
    expect(findMetadataAddon([{ id: 'x', baseUrl: 'http://a' }])).toBeNull();
    expect(toHomeItem(META, 'movie')).toMatchObject({
      stream_id: 'cinemeta-movie-tt1', movie_id: 'cinemeta-movie-tt1', name: 'Far Shore', title: 'Far Shore', stream_icon: 'p.jpg',
      cover: 'b.jpg', plot: 'Sea.', genre: 'Drama, War', year: '2020', rating: '7.8', rating_5based: 3.9, source_id: 'cinemeta',
      _cinemetaLogo: 'l.png', _cinemetaRuntime: '98 min', _cinemetaReleaseInfo: '2020',
    });
    expect(toHomeItem(META, 'series', { hero: true })).toMatchObject({ series_id: 'cinemeta-series-tt1', stream_icon: 'b.jpg', cover: 'b.jpg' });
    expect(toHomeItem({ ...META, imdbRating: undefined }, 'series')).toMatchObject({ cover: 'p.jpg', rating_5based: 0 });
  });

  const card = (item) => <span key={item.stream_id ?? item.series_id} data-testid="card">{item.name}</span>;
  const renderRows = (addons, fetchCatalog) => render(
    <AddonSourcesContext.Provider value={{ fetchCatalog, fetchMeta: async () => null, useAddonStore: (select) => select({ addons }) }}>
      <VodHomeRows type="movie" card={card} onOpenService={() => {}} />
    </AddonSourcesContext.Provider>,
  );

  it('without a metadata addon only the platforms row shows, and nothing is asked', () => {
    useSettingsStore.setState({ tmdbApiKey: 'k', streamingCatalogsEnabled: true, enabledStreamingServices: ['max', 'netflix'] });
    const fetchCatalog = vi.fn();
    renderRows([{ id: 'other', baseUrl: 'http://127.0.0.1:9/other' }], fetchCatalog);
    expect(screen.getAllByRole('region').map((region) => region.getAttribute('aria-label'))).toEqual(['Streaming Platforms']);
    expect(screen.getAllByRole('button').filter((button) => button.title).map((button) => button.title)).toEqual(['Netflix', 'Max']);
    expect(fetchCatalog).not.toHaveBeenCalled();
  });

  it('asks top, year of this year and imdbRating with limit 20; a failed row stays away', async () => {
    useSettingsStore.setState({ tmdbApiKey: '' });
    const fetchCatalog = vi.fn(async (base, type, id) => {
      if (id === 'imdbRating') throw new Error('down');
      return { metas: Array.from({ length: 25 }, (_, index) => ({ ...META, id: `${id}${index}`, name: `${id} ${index}` })) };
    });
    renderRows([{ id: 'com.linvo.cinemeta', baseUrl: 'http://127.0.0.1:9/cm' }], fetchCatalog);
    await waitFor(() => expect(screen.getAllByTestId('card')).toHaveLength(40));
    expect(screen.getAllByRole('region').map((region) => region.getAttribute('aria-label'))).toEqual(['Popular', 'New Releases']);
    expect(fetchCatalog.mock.calls).toEqual(expect.arrayContaining([
      ['http://127.0.0.1:9/cm', 'movie', 'top', { limit: '20' }],
      ['http://127.0.0.1:9/cm', 'movie', 'year', { limit: '20', genre: String(new Date().getFullYear()) }],
      ['http://127.0.0.1:9/cm', 'movie', 'imdbRating', { limit: '20' }],
    ]));
  });
});

describe('hero and the addon page\'s rail', () => {
  it('the hero asks 15 best-rated titles and shows the first five that have a background; Play looks one up', async () => {
    const metas = Array.from({ length: 15 }, (_, index) => ({ id: `h${index}`, name: `Hero ${index}`, background: index % 2 ? `b${index}.jpg` : '' }));
    const fetchCatalog = vi.fn(async () => ({ metas }));
    const onOpen = vi.fn();
    render(
      <AddonSourcesContext.Provider value={{ fetchCatalog, fetchMeta: async () => null, useAddonStore: (select) => select({ addons: [{ id: 'com.linvo.cinemeta', baseUrl: 'http://127.0.0.1:9/c' }] }) }}>
        <VodHero type="series" onOpen={onOpen} />
      </AddonSourcesContext.Provider>,
    );
    expect(screen.getByText('Loading content...')).toBeTruthy();
    expect(await screen.findByRole('heading', { name: 'Hero 1' })).toBeTruthy();
    expect(fetchCatalog).toHaveBeenCalledWith('http://127.0.0.1:9/c', 'series', 'imdbRating', { limit: '15' });
    expect(screen.getAllByRole('button', { name: /^Go to slide/ })).toHaveLength(5);
    fireEvent.click(screen.getByRole('button', { name: 'Play' }));
    expect(onOpen).toHaveBeenCalledWith(expect.objectContaining({ series_id: 'cinemeta-series-h1', stream_icon: 'b1.jpg', source_id: 'cinemeta' }));
  });

  it('a platform tile opens its catalogue over the page with every pill; Escape or a title closes it', async () => {
    useSettingsStore.setState({ tmdbApiKey: 'k', streamingCatalogsEnabled: true, enabledStreamingServices: ['peacock'] });
    const onOpenItem = vi.fn();
    const fetch = vi.fn(async () => ({ ok: true, status: 200, json: async () => ({ results: [{ id: 7, title: 'Seven', name: 'Seven', poster_path: '/7.jpg' }] }) }));
    const { setShellFetchImplementation } = await import('../../platform/shellFetch.js');
    setShellFetchImplementation(fetch);
    try {
      render(<div><div className="strem-page"><StremioServiceRail onOpenItem={onOpenItem} /></div></div>);
      fireEvent.click(screen.getByRole('button', { name: 'Peacock' }));
      fireEvent.keyDown(document.activeElement, { key: 'Escape' });
      expect(screen.queryByRole('tablist')).toBeNull();
      fireEvent.click(screen.getByRole('button', { name: 'Peacock' }));
      expect(screen.getAllByRole('tab').map((tab) => tab.textContent)).toContain('TV Shows');
      expect(new URL(fetch.mock.calls[0][0]).searchParams.get('with_watch_providers')).toBe('386|387');
      fireEvent.click((await screen.findAllByRole('button', { name: 'Seven' }))[0]);
      expect(onOpenItem).toHaveBeenCalledWith(expect.objectContaining({ id: 'tmdb:7' }));
      expect(screen.queryByRole('tablist')).toBeNull();
    } finally {
      setShellFetchImplementation(null);
    }
  });
});

describe('hover card', () => {
  function Card({ item }) {
    const hover = useHoverCardHandlers(item);
    return <button type="button" onMouseEnter={hover.onMouseEnter} onMouseLeave={hover.onMouseLeave} onClick={hover.onClick}>{item.name}</button>;
  }
  const ITEM = { id: 'tt9', type: 'series', name: 'Deep Port', releaseInfo: '2018' };

  it('opens after resting 300 ms with the addon\'s meta and cast initials, closes 200 ms after leaving and at once on a click', async () => {
    vi.useFakeTimers();
    const loadDetails = vi.fn(async () => ({
      meta: { ...ITEM, description: 'Ships.', videos: [{ season: 1 }, { season: 1 }, { season: 2 }], genres: ['Drama'] },
      cast: [{ name: 'Ann Marie Lead', character: 'Cap', photo: null }, { name: 'Solo', character: '', photo: null }],
    }));
    render(<HoverDetailsProvider addons={[]} loadDetails={loadDetails}><Card item={ITEM} /></HoverDetailsProvider>);
    const card = screen.getByRole('button', { name: 'Deep Port' });
    fireEvent.mouseEnter(card, { clientY: 300 });
    await act(async () => { vi.advanceTimersByTime(OPEN_DELAY_MS - 1); });
    expect(screen.queryByRole('dialog')).toBeNull();
    await act(async () => { vi.advanceTimersByTime(1); });
    const dialog = screen.getByRole('dialog', { name: 'Deep Port' });
    expect(dialog.textContent).toContain('2 Seasons - 3 Episodes');
    expect(dialog.textContent).toContain('Ships.');
    expect(dialog.textContent).toContain('AL');
    expect(dialog.textContent).toContain('SO');

    fireEvent.mouseLeave(card);
    await act(async () => { vi.advanceTimersByTime(CLOSE_DELAY_MS - 1); });
    fireEvent.mouseEnter(dialog);
    await act(async () => { vi.advanceTimersByTime(CLOSE_DELAY_MS); });
    expect(screen.getByRole('dialog')).toBeTruthy();
    fireEvent.click(card);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('stays off while the document carries the switch-off attribute', async () => {
    vi.useFakeTimers();
    document.documentElement.setAttribute('data-hover-details-disabled', 'true');
    try {
      render(<HoverDetailsProvider addons={[]} loadDetails={async () => null}><Card item={ITEM} /></HoverDetailsProvider>);
      fireEvent.mouseEnter(screen.getByRole('button'));
      await act(async () => { vi.advanceTimersByTime(OPEN_DELAY_MS * 2); });
      expect(screen.queryByRole('dialog')).toBeNull();
    } finally {
      document.documentElement.removeAttribute('data-hover-details-disabled');
    }
  });

  it.each([
    ['a left card opens on its right', { left: 100, right: 250, top: 100, bottom: 325 }, 150, { left: 262, top: 130, side: 'right', slide: 'down' }],
    ['a right card opens on its left', { left: 1500, right: 1650, top: 100, bottom: 325 }, null, { left: 1168, top: 80, side: 'left' }],
    ['a left card without room on its right switches sides', { left: 100, right: 1900, top: 700, bottom: 900 }, 880, { left: 16, side: 'left', slide: 'up' }],
    ['a low pointer stays 12 above the bottom', { left: 100, right: 250, top: 600, bottom: 980 }, 990, { top: 1000 - 12 - 400 }],
  ])('%s', (_, card, mouseY, expected) => {
    // The third card's centre lies in the left half of a window 2200 wide, with less than 12 + 320 + 16 beside it.
    const width = card.right === 1900 ? 2200 : 1920;
    expect(placeHoverCard({ card, mouseY, view: { width, height: 1000 }, height: 400 })).toMatchObject(expected);
  });

  it('places in page units under a zoom', () => {
    expect(placeHoverCard({ card: { left: 200, right: 500, top: 200, bottom: 650 }, mouseY: 400, view: { width: 3840, height: 2000 }, height: 0, zoom: 2 }))
      .toMatchObject({ left: 262, top: 180, maxHeight: 952 });
  });
});

describe('scroll memory', () => {
  it('keeps the service view\'s vertical offset per service and pill', async () => {
    const tmdb = fakeTmdb({ counts: { movie: 3, tv: 0 } });
    render(<ServiceCatalogView service="max" type="movie" tmdbKey="k" discover={tmdb.discover} onBack={() => {}} onItemClick={() => {}} />);
    await screen.findAllByRole('button', { name: 'M1-0' });
    const box = document.querySelector('.svc-view');
    box.scrollTop = 240;
    fireEvent.scroll(box);
    expect(useUIStore.getState().stremioCatalogScrollPositions['service-vertical:max:all']).toBe(240);
  });
});
