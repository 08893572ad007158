import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import '../../i18n/index.js';
import { useUIStore } from '../../uiState/uiStore.js';
import StremioPage from './StremioPage.jsx';

// The addon client and the account stand in as small stores and fakes.
const fake = vi.hoisted(() => ({}));
vi.mock('./services.js', async () => {
  const { create } = await import('zustand');
  Object.assign(fake, {
    addons: create(() => ({ enabledAddons: [] })),
    auth: create(() => ({ authKey: null, user: null, syncProgress: true, syncLibrary: true, cloudLibraryItems: [], dismissFromContinueWatching: vi.fn() })),
    library: create(() => ({ library: [], addToLibrary: vi.fn(), removeFromLibrary: vi.fn(), updateLibraryItem: vi.fn() })),
    history: create(() => ({ history: [], episodeProgress: {}, toggleEpisodeWatched: vi.fn() })),
    fetchCatalog: vi.fn(async () => ({ metas: [] })),
    fetchMeta: vi.fn(async () => null),
  });
  const Empty = () => null;
  return {
    useStremioAddonStore: fake.addons,
    useStremioAuthStore: fake.auth,
    useStremioLibraryStore: fake.library,
    useStremioWatchHistoryStore: fake.history,
    fetchCatalog: (...args) => fake.fetchCatalog(...args),
    peekCatalog: () => null,
    fetchMeta: (...args) => fake.fetchMeta(...args),
    useAddonDetailMetadata: () => ({}),
    StreamList: () => <div data-testid="streams" />,
    AddonManager: Empty,
    StremioAccountDialog: Empty,
    StremPlaybackPanel: Empty,
    accountInitial: () => 'U',
  };
});

const addon = (id, catalogs) => ({
  id, baseUrl: `http://127.0.0.1:9/${id}`, manifest: { id, name: `${id} addon`, resources: ['catalog', 'meta', 'stream'], catalogs },
});
const meta = (id, extra = {}) => ({ id, type: 'movie', name: `Title ${id}`, poster: `http://127.0.0.1:9/${id}.jpg`, ...extra });
const catalogCalls = (predicate = () => true) => fake.fetchCatalog.mock.calls.filter((call) => predicate(call[3] ?? {}));

// Sentinels come into view only when a test says so.
const observers = [];
class FakeObserver {
  constructor(callback) {
    this.callback = callback;
    observers.push(this);
  }

  observe(node) {
    this.node = node;
  }

  disconnect() {
    this.node = null;
  }
}
const revealSentinels = () => act(async () => {
  for (const observer of [...observers]) if (observer.node?.classList.contains('strem-sentinel')) observer.callback([{ isIntersecting: true }]);
});

beforeEach(() => {
  observers.length = 0;
  globalThis.IntersectionObserver = FakeObserver;
  fake.fetchCatalog.mockReset().mockResolvedValue({ metas: [] });
  fake.fetchMeta.mockReset().mockResolvedValue(null);
  fake.addons.setState({ enabledAddons: [] });
  fake.auth.setState({ authKey: null, cloudLibraryItems: [] });
  fake.library.setState({ library: [] });
  fake.history.setState({ history: [], episodeProgress: {} });
  useUIStore.setState({
    stremioView: 'home', stremioHistory: [{ view: 'home' }], stremioActiveMeta: null, stremioSearchQuery: '',
    stremioSelectedAddonId: null, stremioSelectedCatalogId: null, stremioSelectedCatalogType: null, stremioSelectedCloudCatalogKey: null,
    stremioCatalogScrollPositions: {}, stremioPreselectVideoId: null, stremioSelectedSeason: undefined,
  });
});

afterEach(() => {
  delete globalThis.IntersectionObserver;
  vi.useRealTimers();
});

describe('the Stremio page', () => {
  it('shows a watched-to-95 % episode as its next episode, without a progress bar', async () => {
    fake.addons.setState({ enabledAddons: [addon('cat', [{ type: 'series', id: 'new', name: 'New' }])] });
    fake.library.setState({
      library: [{ id: 'tt9', type: 'series', videos: [1, 2, 3].map((episode) => ({ id: `tt9:1:${episode}`, season: 1, episode })) }],
    });
    fake.auth.setState({
      authKey: 'key',
      cloudLibraryItems: [{
        _id: 'tt9', type: 'series', name: 'The Show', removed: false, temp: false, _mtime: '2024-05-01T00:00:00Z',
        state: { video_id: 'tt9:1:2', timeOffset: 2_850_000, duration: 3_000_000 },
      }],
    });
    render(<StremioPage onClose={() => {}} />);
    const row = await screen.findByRole('region', { name: 'Continue Watching' });
    const card = within(row).getByRole('button', { name: 'The Show' });
    expect(within(card).getByText('▶ S1 E3')).toBeTruthy();
    expect(within(card).getByText('Next Episode')).toBeTruthy();
    expect(within(card).queryByRole('progressbar')).toBeNull();
  });

  it('asks for nothing on a one-character search and says why', async () => {
    fake.addons.setState({ enabledAddons: [addon('cat', [{ type: 'movie', id: 'top', extra: [{ name: 'search' }] }])] });
    useUIStore.setState({ stremioView: 'search', stremioHistory: [{ view: 'search' }], stremioSearchQuery: 'a' });
    render(<StremioPage onClose={() => {}} />);
    expect(await screen.findByText('Type at least 2 characters to search.')).toBeTruthy();
    await act(async () => {});
    expect(catalogCalls((extra) => 'search' in extra)).toEqual([]);
  });

  it('stops loading discover pages once a page brings only titles already shown', async () => {
    const page = [meta('a'), meta('b')];
    fake.fetchCatalog.mockResolvedValue({ metas: page });
    fake.addons.setState({ enabledAddons: [addon('cat', [{ type: 'movie', id: 'top', name: 'Top' }])] });
    useUIStore.setState({ stremioSelectedAddonId: 'cat', stremioSelectedCatalogId: 'top', stremioSelectedCatalogType: 'movie' });
    render(<StremioPage onClose={() => {}} />);
    await screen.findByRole('button', { name: 'Title b' });
    const pages = () => catalogCalls((extra) => 'skip' in extra);
    expect(pages().map((call) => call[3])).toEqual([{ genre: '', skip: 0, limit: 50 }]);

    await revealSentinels();
    await waitFor(() => expect(pages()).toHaveLength(2));
    expect(pages()[1][3]).toMatchObject({ skip: 2, limit: 50 });
    await act(async () => {});
    await revealSentinels();
    await act(async () => {});
    expect(pages()).toHaveLength(2);
    expect(screen.getAllByRole('button', { name: /^Title / })).toHaveLength(2);
  });

  it('returns from a detail opened from search to the search at its offset on Escape', async () => {
    fake.addons.setState({ enabledAddons: [addon('cat', [{ type: 'movie', id: 'top', name: 'Top', extra: [{ name: 'search' }] }])] });
    fake.fetchCatalog.mockImplementation(async (base, type, id, extra) => ({ metas: extra?.search ? [meta('tt1'), meta('tt2')] : [] }));
    fake.fetchMeta.mockImplementation(async (addons, type, id) => meta(id, { description: 'Found' }));
    useUIStore.setState({ stremioView: 'search', stremioHistory: [{ view: 'search' }], stremioSearchQuery: 'title' });
    const { container } = render(<StremioPage onClose={() => {}} />);
    const main = container.querySelector('.strem-page__main');
    const card = await screen.findByRole('button', { name: 'Title tt2' });
    main.scrollTop = 640;
    fireEvent.click(card);
    await screen.findByText('Found');
    expect(useUIStore.getState().stremioView).toBe('detail');
    expect(main.scrollTop).toBe(0);

    vi.useFakeTimers();
    act(() => {
      fireEvent.keyDown(document.body, { key: 'Escape' });
    });
    expect(useUIStore.getState().stremioView).toBe('search');
    expect(useUIStore.getState().stremioHistory).toEqual([{ view: 'search' }]);
    await act(async () => {
      vi.advanceTimersByTime(50);
    });
    expect(main.scrollTop).toBe(640);
    expect(screen.getByRole('button', { name: 'Title tt2' })).toBeTruthy();
  });
});
