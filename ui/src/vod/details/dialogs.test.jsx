import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import '../../i18n/index.js';
import { openLibrary } from '../../test/libraryHarness.js';
import { useSettingsStore } from '../../settings/store.js';
import { createPlaylistsStore } from '../stores/playlistsStore.js';
import { createOverridesStore } from '../stores/overridesStore.js';
import AddToPlaylistDialog from './AddToPlaylistDialog.jsx';
import MetadataEditorDialog from './MetadataEditorDialog.jsx';
import PersonView from './PersonView.jsx';

const memory = () => {
  const data = new Map();
  return { getItem: (k) => data.get(k) ?? null, setItem: (k, v) => data.set(k, String(v)), removeItem: (k) => data.delete(k) };
};
const SERIES = { series_id: 'x_9', source_id: 'x', name: 'Harbour' };
const SEASONS = {
  1: [{ id: 'e11', season_num: 1, episode_num: 1, title: 'Pilot', direct_url: 'http://h/11.mp4' }],
  2: [{ id: 'e21', season_num: 2, episode_num: 1, title: '', direct_url: 'http://h/21.mp4' }],
};

afterEach(() => {
  vi.useRealTimers();
  useSettingsStore.setState({ tmdbApiKey: '' });
});

describe('AddToPlaylistDialog', () => {
  it('refuses an empty episode selection, then adds the chosen ones and closes after the note', async () => {
    vi.useFakeTimers();
    const store = createPlaylistsStore({ storage: memory() });
    const playlist = store.getState().createPlaylist('Mine');
    const onClose = vi.fn();
    render(<AddToPlaylistDialog item={SERIES} type="series" seasons={SEASONS} store={store} onClose={onClose} />);
    fireEvent.click(screen.getByRole('button', { name: 'Deselect All Seasons' }));
    expect(screen.getByRole('status').textContent).toBe('0 episodes selected');
    fireEvent.click(screen.getByRole('button', { name: /^Mine/ }));
    expect(screen.getByText('Select at least one episode to add to the playlist.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'OK' }));

    fireEvent.click(screen.getByRole('button', { name: 'Select All Seasons' }));
    fireEvent.click(screen.getByRole('button', { name: /^Mine/ }));
    expect(screen.getByText('✓ Added to Mine')).toBeTruthy();
    expect(store.getState().playlists.find((p) => p.id === playlist.id).items.map((i) => i.title))
      .toEqual(['Harbour - S1E1: Pilot', 'Harbour - S2E1']);
    act(() => vi.advanceTimersByTime(1200));
    expect(onClose).toHaveBeenCalled();
  });

  it('asks before adding a movie the playlist holds, and adds it anyway when told', () => {
    const store = createPlaylistsStore({ storage: memory() });
    const playlist = store.getState().createPlaylist('Mine');
    const movie = { stream_id: 'x_1', source_id: 'x', name: 'Heat', direct_url: 'http://h/1.mp4' };
    store.getState().addItemToPlaylist(playlist.id, { itemType: 'movie', mediaId: 'x_1', sourceId: 'x', directUrl: 'http://h/1.mp4' });
    render(<AddToPlaylistDialog item={movie} type="movie" store={store} onClose={() => {}} />);
    fireEvent.click(screen.getByRole('button', { name: /^Mine/ }));
    expect(screen.getByText('Heat is already in Mine. Add it anyway?')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Add Anyway' }));
    expect(store.getState().playlists[0].items).toHaveLength(2);
  });
});

describe('MetadataEditorDialog', () => {
  const ROW = { stream_id: 'm1', name: 'Heat', year: '1995' };

  it('saves trimmed fields without a 0 TMDB id, and reset clears the override', async () => {
    const { db } = await openLibrary();
    const store = createOverridesStore({ db, now: () => 7 });
    const onClose = vi.fn();
    const view = render(<MetadataEditorDialog row={ROW} type="movie" store={store} onClose={onClose} />);
    fireEvent.change(screen.getByLabelText('Title'), { target: { value: '  Heat (Director) ' } });
    fireEvent.change(screen.getByLabelText('TMDB ID'), { target: { value: '0' } });
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Save' })));
    expect(screen.getByRole('button', { name: '✓ Saved' })).toBeTruthy();
    expect(store.getState().getOverride('m1', 'movie')).toMatchObject({ title: 'Heat (Director)', year: '1995', tmdb_id: null });
    act(() => vi.advanceTimersByTime(899));
    expect(onClose).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(1));
    expect(onClose).toHaveBeenCalledTimes(1);
    vi.useRealTimers();
    view.unmount();

    render(<MetadataEditorDialog row={ROW} type="movie" store={store} onClose={onClose} />);
    expect(screen.getByLabelText('Title').value).toBe('Heat (Director)');
    fireEvent.click(screen.getByRole('button', { name: 'Reset to provider metadata' }));
    await waitFor(() => expect(store.getState().getOverride('m1', 'movie')).toBe(null));
  });

  it('shows the search failure text, and the hint without a key', async () => {
    const { db } = await openLibrary();
    const store = createOverridesStore({ db });
    const view = render(<MetadataEditorDialog row={ROW} type="movie" store={store} onClose={() => {}} />);
    expect(screen.getByText(/Enable TMDB in Settings/)).toBeTruthy();
    view.unmount();
    useSettingsStore.setState({ tmdbApiKey: 'k' });
    const search = vi.fn(async () => { throw new Error('401'); });
    render(<MetadataEditorDialog row={ROW} type="movie" store={store} search={search} onClose={() => {}} />);
    fireEvent.click(screen.getByRole('button', { name: 'Search' }));
    expect((await screen.findByRole('alert')).textContent).toBe('TMDB search failed. Check your API key and try again.');
    expect(search).toHaveBeenCalledWith('k', 'movie', 'Heat');
  });
});

describe('PersonView', () => {
  it('draws the biography\'s titles as link elements, never its markup, and hands a credit on as an item', async () => {
    const person = {
      name: 'Ana Example', known_for_department: 'Acting', biography: 'Ana starred in <img src=x onerror=alert(1)> Harbour Lights.',
      combined_credits: { cast: [{ id: 5, media_type: 'tv', name: 'Harbour Lights', character: 'Ann', popularity: 3, vote_count: 9, vote_average: 7.25 }], crew: [] },
    };
    const onItem = vi.fn();
    const { container } = render(<PersonView personId={1} getPerson={async () => person} onBack={() => {}} onItem={onItem} />);
    const link = await screen.findByRole('button', { name: 'Harbour Lights' });
    expect(container.querySelector('.vod-person__bio img')).toBe(null);
    expect(container.querySelector('.vod-person__bio').textContent).toContain('<img src=x onerror=alert(1)>');
    fireEvent.click(link);
    expect(onItem).toHaveBeenCalledWith(expect.objectContaining({ id: 'tmdb:5', type: 'series', name: 'Harbour Lights', imdbRating: '7.3' }));
  });

  it('shows "Profile not found." when the lookup gives nothing', async () => {
    render(<PersonView personId={2} getPerson={async () => null} onBack={() => {}} />);
    expect(await screen.findByText('Profile not found.')).toBeTruthy();
  });
});
