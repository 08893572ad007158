import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { create } from 'zustand';
import '../../i18n/index.js';
import { setShellFetchImplementation } from '../../platform/shellFetch.js';
import { useUIStore } from '../../uiState/uiStore.js';
import { useCloudLibraryStore } from '../cloud/store.js';
import NuvioPage from './NuvioPage.jsx';

// The addon client stands in with canned catalogs; the stream list with one
// that shows what the addons and the page's extra sources give.
const fake = vi.hoisted(() => ({ catalogs: {}, addonStreams: [] }));
vi.mock('../../addons/index.js', async (importOriginal) => {
  const real = await importOriginal();
  const { useEffect, useState } = await import('react');
  function StreamList({ meta, episodeVideo, extraSources = [], onSettled, onPlay }) {
    const [streams, setStreams] = useState([]);
    const request = real.streamRequest(meta, episodeVideo);
    const key = request ? real.streamCacheKey(request) : null;
    useEffect(() => {
      if (!request) return;
      Promise.all(extraSources.map((source) => source.fetchStreams(request))).then((lists) => {
        const all = [...fake.addonStreams, ...lists.flat()];
        setStreams(all);
        onSettled?.(all);
      });
    }, [key]); // eslint-disable-line react-hooks/exhaustive-deps
    return (
      <ul data-testid="streams">
        {streams.map((stream) => <li key={stream.name}><button type="button" onClick={() => onPlay(stream)}>{`${stream.addonName} ${stream.name}`}</button></li>)}
      </ul>
    );
  }
  return {
    ...real,
    fetchCatalog: vi.fn(async (base, type, id) => ({ metas: fake.catalogs[`${type}:${id}`] ?? [] })),
    peekCatalog: () => null,
    useAddonDetailMetadata: () => ({}),
    StreamList,
  };
});
vi.mock('../../platform/endpoints.js', () => ({ endpoint: (name) => `http://127.0.0.1:9/${name}` }));

const cinemeta = {
  id: 'com.linvo.cinemeta', baseUrl: 'http://127.0.0.1:9/cinemeta',
  manifest: { id: 'com.linvo.cinemeta', name: 'Cinemeta', resources: ['catalog', 'meta', 'stream'],
    catalogs: [{ type: 'movie', id: 'top', name: 'Popular', extra: [{ name: 'search' }] }, { type: 'movie', id: 'imdbRating', name: 'Featured' },
      { type: 'movie', id: 'new', name: 'New' }] },
};
const movie = (id, name) => ({ id, type: 'movie', name, poster: `http://127.0.0.1:9/${id}.jpg` });

function makeServices(auth = {}) {
  return {
    useAuthStore: create(() => ({
      token: 'token', user: { email: 'a@b.c' }, profiles: [{ profile_index: 1, name: 'Ann' }], activeProfile: { profile_index: 1, name: 'Ann' },
      settings: null, homeCatalogSettings: { items: [] }, login: vi.fn(async () => {}), signup: vi.fn(), selectProfile: vi.fn(async () => true),
      updateHomeCatalogSettings: vi.fn(async () => {}), ...auth,
    })),
    useAddonStore: create(() => ({ enabledAddons: [cinemeta], addons: [cinemeta] })),
    useCollectionStore: create(() => ({ collections: [{ id: 'c1', title: 'Marvel', folders: [{ id: 'f1', title: 'Phase One', coverEmoji: '🦸' }] }] })),
    usePluginStore: create(() => ({ pluginsEnabled: true, scrapers: [] })),
    useLibraryStore: create(() => ({ items: [], pullLibrary: vi.fn(async () => []), addToLibrary: vi.fn() })),
    useContinueWatchingStore: create(() => ({ items: [], loading: false })),
    fetchScriptStreams: vi.fn(async () => []),
  };
}

const renderPage = (services, props = {}) => render(<NuvioPage services={services} streamSettings={{}} {...props} />);

beforeEach(() => {
  fake.catalogs = { 'movie:top': [movie('tt1', 'Alpha')], 'movie:imdbRating': [movie('tt2', 'Beta')], 'movie:new': [movie('tt3', 'Gamma')] };
  fake.addonStreams = [];
  useUIStore.setState({
    nuvioView: 'home', nuvioHistory: [{ view: 'home' }], nuvioActiveMeta: null, nuvioActivePersonId: null, nuvioSelectedFolder: null,
    nuvioPreselectVideoId: null, nuvioHasUnsavedHomeLayout: false, nuvioTabSaveFn: null,
  });
  useCloudLibraryStore.getState().clear();
  window.localStorage.clear();
});
afterEach(() => {
  vi.useRealTimers();
  setShellFetchImplementation(null);
});

describe('signed out and choosing a profile', () => {
  it('asks to fill the form, then signs in with what was typed', async () => {
    const services = makeServices({ token: null, activeProfile: null, profiles: [] });
    renderPage(services);
    expect(screen.getByText('Nuvio Sync Offline')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Login' }));
    expect(screen.getByRole('alert').textContent).toBe('Please fill in all fields.');
    fireEvent.change(screen.getByLabelText('E-mail'), { target: { value: ' a@b.c ' } });
    fireEvent.change(screen.getByLabelText('Password'), { target: { value: 'secret' } });
    fireEvent.click(screen.getByRole('button', { name: 'Login' }));
    await waitFor(() => expect(services.useAuthStore.getState().login).toHaveBeenCalledWith('a@b.c', 'secret'));
  });

  it('lists the profiles, marks the locked one and asks its PIN before selecting it', async () => {
    const services = makeServices({ activeProfile: null, profiles: [{ profile_index: 1, name: 'Ann' }, { profile_index: 2, name: 'Kids', pin_enabled: true }] });
    renderPage(services);
    expect(screen.getByText('Select Profile')).toBeTruthy();
    const kids = screen.getByRole('button', { name: /Kids/ });
    expect(within(kids).getByText('PIN required')).toBeTruthy();
    fireEvent.click(kids);
    expect(services.useAuthStore.getState().selectProfile).not.toHaveBeenCalled();
    fireEvent.change(screen.getByRole('textbox', { name: 'Enter Profile PIN' }), { target: { value: '1234' } });
    fireEvent.click(screen.getByRole('button', { name: 'OK' }));
    await waitFor(() => expect(services.useAuthStore.getState().selectProfile).toHaveBeenCalledWith(2, '1234'));
  });
});

describe('home', () => {
  it('without a saved layout shows the collections and the metadata addon\'s top and imdbRating rows', async () => {
    renderPage(makeServices());
    await screen.findAllByText('Alpha');
    const rows = screen.getAllByRole('region').map((row) => row.getAttribute('aria-label'));
    expect(rows).toEqual(expect.arrayContaining(['Marvel', 'Popular - Movies', 'Featured - Movies']));
    expect(rows).not.toContain('New - Movies');
    expect(screen.getByRole('button', { name: 'Phase One' })).toBeTruthy();
  });

  it('shows continue watching with the time left and the next episode of a finished series', async () => {
    const services = makeServices();
    services.useContinueWatchingStore.setState({
      items: [
        { content_id: 'tt1', content_type: 'movie', name: 'Alpha', position: 60_000, duration: 62 * 60_000, progress_key: 'tt1' },
        { content_id: 'tt9', content_type: 'series', name: 'Show', season: 1, episode: 3, position: 0, duration: 0, upNext: true, episodeTitle: 'Three',
          video_id: 'tt9:1:3', progress_key: 'tt9_s1e3' },
      ],
    });
    renderPage(services);
    const row = await screen.findByRole('region', { name: 'Continue Watching' });
    expect(within(row).getByText('1h 1m left')).toBeTruthy();
    expect(within(row).getByText('Up Next')).toBeTruthy();
    expect(within(row).getByText('S1:E3')).toBeTruthy();
  });
});

describe('a title', () => {
  const scraper = { id: 'repo:one', name: 'One', code: 'return []', enabled: true };

  it('lists addon streams and provider-script streams and auto-plays after the configured wait', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const services = makeServices();
    services.usePluginStore.setState({ scrapers: [scraper] });
    services.fetchScriptStreams.mockResolvedValue([{ name: 'Script 1080p', title: '1080p', url: 'http://127.0.0.1:9/s.mp4', addonName: '⚙ One' }]);
    fake.addonStreams = [{ addonName: 'Cinemeta', name: 'Addon 720p', url: 'http://127.0.0.1:9/a.mp4' }];
    const played = vi.fn();
    window.addEventListener('kemra:stremio-play', played);
    useUIStore.getState().nuvioNavigate({ view: 'detail', meta: movie('tt1', 'Alpha') });
    renderPage(services, { streamSettings: { nuvioAutoPlayMode: 'first-stream', nuvioAutoPlaySourceScope: 'enabled-plugins', nuvioAutoPlayTimeout: 2 } });
    const list = await screen.findByTestId('streams');
    await within(list).findByText('⚙ One Script 1080p');
    expect(within(list).getByText('Cinemeta Addon 720p')).toBeTruthy();
    expect(services.fetchScriptStreams).toHaveBeenCalledTimes(1);
    expect(services.fetchScriptStreams.mock.calls[0].slice(0, 4)).toEqual([{ id: 'tt1' }, 'movie', undefined, undefined]);
    await act(async () => vi.advanceTimersByTime(1900));
    expect(played).not.toHaveBeenCalled();
    await act(async () => vi.advanceTimersByTime(200));
    expect(played).toHaveBeenCalledTimes(1);
    expect(played.mock.calls[0][0].detail).toMatchObject({ isNuvio: true, stream: { addonName: '⚙ One', url: 'http://127.0.0.1:9/s.mp4' }, meta: { id: 'tt1' } });
    window.removeEventListener('kemra:stremio-play', played);
  });
});

describe('the Cloud tab', () => {
  it('lists the TorBox files and plays one through the player', async () => {
    const asked = [];
    setShellFetchImplementation(async (url) => {
      asked.push(url);
      const path = new URL(url).pathname;
      const answers = {
        '/torbox/v1/api/torrents/mylist': { success: true, data: [{ id: 4, name: 'Big Movie', progress: 45, files: [{ id: 8, name: 'Big Movie/big.mkv', size: 2 * 1024 ** 3 }] }] },
        '/torbox/v1/api/torrents/requestdl': { success: true, data: 'http://127.0.0.1:9/dl/big.mkv' },
      };
      return { ok: true, status: 200, text: async () => JSON.stringify(answers[path] ?? { success: true, data: [] }) };
    });
    const services = makeServices({ settings: { features: { debrid_settings: { enabled: true, providerApiKeys: { torbox: ' key ' } } } } });
    const played = vi.fn();
    window.addEventListener('kemra:stremio-play', played);
    useUIStore.getState().setNuvioView('library');
    renderPage(services);
    fireEvent.click(screen.getByRole('tab', { name: 'Cloud' }));
    const row = await screen.findByRole('button', { name: /Big Movie/ });
    expect(row.textContent).toContain('Torbox • Torrent • big.mkv');
    expect(row.textContent).toContain('2.00 GB • 45%');
    fireEvent.click(row);
    await waitFor(() => expect(played).toHaveBeenCalledTimes(1));
    expect(played.mock.calls[0][0].detail).toMatchObject({
      stream: { url: 'http://127.0.0.1:9/dl/big.mkv', name: 'big.mkv', addonName: 'Torbox' },
      meta: { id: 'cloud:torbox:Torrent:4', type: 'movie', name: 'Big Movie' }, isNuvio: true,
    });
    window.removeEventListener('kemra:stremio-play', played);
  });

  it.each([
    [{ enabled: false, providerApiKeys: { torbox: 'k' } }, 'Cloud Library is disabled'],
    [{ enabled: true, providerApiKeys: {} }, 'Connect a cloud provider'],
  ])('%j shows "%s"', async (debrid, title) => {
    useUIStore.getState().setNuvioView('library');
    renderPage(makeServices({ settings: { features: { debrid_settings: debrid } } }));
    fireEvent.click(screen.getByRole('tab', { name: 'Cloud' }));
    expect(await screen.findByText(title)).toBeTruthy();
  });
});

describe('the layout editor in the page\'s settings', () => {
  it('publishes unsaved changes and asks before another view; Save saves first', async () => {
    const services = makeServices();
    useUIStore.getState().setNuvioView('settings');
    renderPage(services);
    expect(useUIStore.getState().nuvioHasUnsavedHomeLayout).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Save Homepage Layout' }));
    await waitFor(() => expect(services.useAuthStore.getState().updateHomeCatalogSettings).toHaveBeenCalledTimes(1));
    const blob = services.useAuthStore.getState().updateHomeCatalogSettings.mock.calls[0][0];
    expect(blob.items.map((item) => [item.is_collection, item.collection_id || item.catalog_id])).toEqual([
      [true, 'c1'], [false, 'top'], [false, 'imdbRating'], [false, 'new'],
    ]);
    fireEvent.click(await screen.findByRole('button', { name: 'OK' }));
    fireEvent.click(screen.getByRole('button', { name: 'Home' }));
    expect(screen.getByText('Changes aren\'t saved, would you like to save homepage layout?')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(useUIStore.getState().nuvioView).toBe('home'));
    expect(services.useAuthStore.getState().updateHomeCatalogSettings).toHaveBeenCalledTimes(2);
  });
});

describe('the quick search', () => {
  it('asks nothing for one character and every searchable catalog 350 ms after the last key', async () => {
    const { fetchCatalog } = await import('../../addons/index.js');
    // Only the fake clock moves: a busy machine's real time must not fire the pause early.
    vi.useFakeTimers();
    fake.catalogs['movie:top'] = [movie('tt7', 'Found Film')];
    renderPage(makeServices());
    await act(async () => vi.advanceTimersByTime(10));
    fetchCatalog.mockClear();
    const box = screen.getByRole('searchbox', { name: 'Quick search…' });
    fireEvent.change(box, { target: { value: 'f' } });
    expect(screen.getByText('Type at least 2 characters to search.')).toBeTruthy();
    fireEvent.change(box, { target: { value: 'fo' } });
    await act(async () => vi.advanceTimersByTime(300));
    fireEvent.change(box, { target: { value: 'fou' } });
    await act(async () => vi.advanceTimersByTime(349));
    expect(fetchCatalog).not.toHaveBeenCalled();
    await act(async () => vi.advanceTimersByTime(1));
    const asked = fetchCatalog.mock.calls.map((call) => [call[2], call[3]]);
    expect(asked).toEqual([['top', { search: 'fou', limit: 20 }]]);
    await act(async () => vi.advanceTimersByTimeAsync(50));
    expect(screen.getByRole('region', { name: 'Cinemeta - Popular (Movies)' })).toBeTruthy();
  });
});
