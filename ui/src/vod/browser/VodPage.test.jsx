import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { fireEvent, render, renderHook, screen, waitFor, within } from '@testing-library/react';
import { openLibrary } from '../../test/libraryHarness.js';
import { giveEveryBoxSize } from '../../test/boxes.js';
import { createLibraryAccess } from '../../library/access/index.js';
import { useUIStore } from '../../uiState/uiStore.js';
import { useSettingsStore } from '../../settings/store.js';
import { useVodPlaybackQueueStore, useVodPlaylistsStore } from '../stores/index.js';
import VodPage from './VodPage.jsx';
import { useExpandedSources } from './VodSidebar.jsx';

// The page reads the library through the library's `db`: here one on sql.js.
const holder = vi.hoisted(() => ({ db: null }));
vi.mock('../../library/index.js', async (importOriginal) => ({
  ...(await importOriginal()),
  db: (await import('../../test/libraryDb.js')).dbOf(holder),
}));

const SOURCES = [
  { id: 'a', name: 'Fake TV', type: 'xtream', enabled: true },
  { id: 'b', name: 'Old TV', type: 'xtream', enabled: false },
];

async function openPage({ type = 'movie', category = null, slots } = {}) {
  const { db, file } = await openLibrary();
  holder.db = db;
  file.exec(`
    INSERT INTO vodCategories (category_id, source_id, name, type, enabled, display_order) VALUES
      ('a_vod_1', 'a', 'Movies-Action', 'movie', 1, 0), ('a_vod_2', 'a', 'Drama', 'movie', 0, 1),
      ('b_vod_1', 'b', 'Kids', 'movie', 1, 0);
    INSERT INTO vodMovies (stream_id, source_id, name, category_ids, direct_url, added) VALUES
      ('a_1', 'a', 'Heat', '["a_vod_1"]', 'http://127.0.0.1:9/1.mp4', '2024-01-01'),
      ('a_2', 'a', 'Loose Reel', '[]', 'http://127.0.0.1:9/2.mp4', '2024-01-02'),
      ('b_1', 'b', 'Cartoon', '["b_vod_1"]', 'http://127.0.0.1:9/3.mp4', '2024-01-03');
  `);
  const access = createLibraryAccess(db, { invoke: async () => null });
  const onPlay = vi.fn(async () => true);
  useUIStore.setState({ moviesSelectedCategory: category, moviesSearchQuery: '', moviesSelectedItem: null });
  render(<VodPage type={type} onPlay={onPlay} onClose={() => {}} access={access} slots={slots} />);
  return { db, file, onPlay };
}

beforeAll(() => giveEveryBoxSize(1000, 800));

beforeEach(() => {
  window.storage = { getSources: async () => ({ success: true, data: SOURCES }) };
  useSettingsStore.setState({ collapseSourceCategoriesOnStartup: false });
  useVodPlaylistsStore.setState({ playlists: [], randomizeHistory: {} });
  useVodPlaybackQueueStore.getState().stopPlayback();
  localStorage.clear();
});
afterEach(() => {
  delete window.storage;
});

describe('the Movies page', () => {
  it('lists the enabled categories of enabled sources under their source, with the prefix dropped', async () => {
    await openPage();
    const sidebar = await screen.findByRole('complementary');
    await within(sidebar).findByRole('button', { name: 'Action' });
    expect(within(sidebar).getByText('Fake TV')).toBeTruthy();
    expect(within(sidebar).queryByText('Drama')).toBeNull();
    expect(within(sidebar).queryByText('Kids')).toBeNull();
  });

  it('shows "[]" items under All only, and plays a card straight away while no details view is given', async () => {
    const { onPlay } = await openPage({ category: 'all' });
    await screen.findByRole('button', { name: 'Loose Reel' });
    expect(screen.queryByRole('button', { name: 'Cartoon' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Heat' }));
    await waitFor(() => expect(onPlay).toHaveBeenCalledTimes(1));
    expect(onPlay.mock.calls[0]).toEqual([expect.objectContaining({ url: 'http://127.0.0.1:9/1.mp4', mediaId: 'a_1', type: 'movie' }), 'embedded']);

    fireEvent.click(within(screen.getByRole('complementary')).getByRole('button', { name: 'Action' }));
    await waitFor(() => expect(screen.queryByRole('button', { name: 'Loose Reel' })).toBeNull());
    expect(screen.getByRole('button', { name: 'Heat' })).toBeTruthy();
  });

  it('a title of a service catalogue closes the catalogue and searches the library, Back returning to the catalogue', async () => {
    const slots = {
      HomeRows: ({ onOpenService }) => <button type="button" onClick={() => onOpenService('hulu')}>Hulu tile</button>,
      Service: ({ service, onOpen }) => (
        <button type="button" onClick={() => onOpen({ id: 'tmdb:1', name: 'Heat', source_id: 'tmdb' })}>{`${service} title`}</button>
      ),
    };
    await openPage({ slots });
    fireEvent.click(await screen.findByRole('button', { name: 'Hulu tile' }));
    fireEvent.click(screen.getByRole('button', { name: 'hulu title' }));
    expect(screen.queryByRole('button', { name: 'hulu title' })).toBeNull();
    expect(useUIStore.getState()).toMatchObject({ moviesSearchQuery: 'Heat', moviesSelectedCategory: 'all' });
    fireEvent.click(within(screen.getByRole('complementary')).getAllByRole('button', { name: /back/i })[0]);
    expect(await screen.findByRole('button', { name: 'hulu title' })).toBeTruthy();
  });

  it.each([['movie', 'movies'], ['series', 'series']])('hosts the local library locked to the %s page\'s type', async (type, filter) => {
    const seen = [];
    const slots = {
      Local: (props) => {
        seen.push(props);
        return <button type="button" onClick={() => props.onPlayVod({ url: '/films/heat.mkv', source_id: 'local' })}>local grid</button>;
      },
    };
    const { onPlay } = await openPage({ type, slots });
    fireEvent.click(within(await screen.findByRole('complementary')).getByRole('button', { name: 'Local Library' }));
    fireEvent.click(await screen.findByRole('button', { name: 'local grid' }));
    expect(seen.at(-1)).toMatchObject({ initialFilter: filter, lockFilter: true, searchQuery: '' });
    await waitFor(() => expect(onPlay).toHaveBeenCalledWith({ url: '/films/heat.mkv', source_id: 'local' }, 'embedded'));
  });

  it('plays all of a playlist but its hidden items, which stay in it', async () => {
    const store = useVodPlaylistsStore.getState();
    const playlist = store.createPlaylist('Evening');
    store.addItemsToPlaylist(playlist.id, [
      { itemType: 'movie', mediaId: 'b_1', title: 'Cartoon', sourceId: 'b', directUrl: 'http://127.0.0.1:9/3.mp4' },
      { itemType: 'movie', mediaId: 'a_1', title: 'Heat', sourceId: 'a', directUrl: 'http://127.0.0.1:9/1.mp4' },
    ]);
    const { onPlay } = await openPage({ category: 'playlists' });
    fireEvent.click(await screen.findByText('Evening'));
    await screen.findByText('1 hidden item (sources deleted or disabled)');
    fireEvent.click(screen.getByRole('button', { name: 'Play All (Sequential)' }));
    await waitFor(() => expect(onPlay).toHaveBeenCalledTimes(1));
    expect(onPlay.mock.calls[0][0]).toMatchObject({ mediaId: 'a_1', url: 'http://127.0.0.1:9/1.mp4' });
    expect(useVodPlaybackQueueStore.getState().items.map((item) => item.mediaId)).toEqual(['a_1']);
    expect(useVodPlaylistsStore.getState().playlists[0].items.map((item) => item.mediaId)).toEqual(['b_1', 'a_1']);
  });
});

describe('the sidebar groups', () => {
  const groups = [
    { sourceId: 'a', categories: [{ category_id: 'a1' }] },
    { sourceId: 'b', categories: [{ category_id: 'b1' }] },
  ];
  it.each([
    ['closed at start: only the group of the remembered category opens', true, '', [false, true]],
    ['open at start: every group', false, '', [true, true]],
    ['a search opens every group', true, 'heat', [true, true]],
  ])('%s', (_, collapseOnStart, search, expected) => {
    const { result } = renderHook(() => useExpandedSources(groups, 'b1', collapseOnStart, search !== ''));
    expect(['a', 'b'].map((id) => result.current.isOpen(id))).toEqual(expected);
  });
});
