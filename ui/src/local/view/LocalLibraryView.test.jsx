import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen, within } from '@testing-library/react';
import '../../i18n/index.js';
import { useVodFavoritesStore } from '../../vod/index.js';
import LocalLibraryView, { SYNC_INTERVAL_MS } from './LocalLibraryView.jsx';
import { POSTER_RETRY_MS } from './LocalCard.jsx';
import { LocalServicesProvider } from './services.js';

// Groups as the store forms them: movies alone, episodes under their show title.
function groupLocal(entries) {
  const groups = [];
  const shows = new Map();
  for (const entry of entries) {
    if (entry.type !== 'show') groups.push({ kind: 'movie', entry });
    else if (shows.has(entry.title)) shows.get(entry.title).episodes.push(entry);
    else {
      const group = { kind: 'show', key: entry.title.toLowerCase(), head: entry, episodes: [entry] };
      shows.set(entry.title, group);
      groups.push(group);
    }
  }
  return groups;
}

function fakeServices(entries, overrides = {}) {
  return {
    useLocalLibrary: () => entries,
    useScannedFolders: () => [{ path: '/media/films', type: 'movie' }],
    useScanStatus: () => ({ phase: 'idle' }),
    ensureLocalLibraryLoaded: vi.fn(async () => {}),
    syncLocalLibrary: vi.fn(async () => ({ added: 0, removed: 0, unavailable: 0, restored: 0 })),
    groupLocal,
    sortGroups: (groups) => groups,
    checkPathExists: vi.fn(async () => true),
    markEntriesAvailability: vi.fn(),
    removeLocalEntries: vi.fn(),
    removeLocalEntry: vi.fn(),
    updateLocalEntries: vi.fn(),
    updateLocalEntryPath: vi.fn(async () => {}),
    onUndoChange: () => () => {},
    localEntryToVodPlayInfo: (entry) => ({ url: entry.path, title: entry.title, source_id: 'local', mediaId: `local_${entry.id}` }),
    history: {
      getBulkMovieProgress: vi.fn(async () => ({})),
      getBulkEpisodeProgress: vi.fn(async () => ({})),
    },
    tmdbKey: () => 'key',
    tmdbLanguage: () => 'en-US',
    ...overrides,
  };
}

const ENTRIES = [
  { id: 'heat', type: 'movie', title: 'Heat', year: 1995, path: '/media/films/Heat.mkv', filename: 'Heat.mkv', tmdbId: 949, poster: 'https://img.test/heat.jpg' },
  { id: 'home', type: 'movie', title: 'Home Video', path: '/media/films/home.mkv', filename: 'home.mkv' },
  { id: 'e1', type: 'show', title: 'Office', season: 1, episode: 1, path: '/media/tv/o1.mkv', filename: 'o1.mkv' },
  { id: 'e2', type: 'show', title: 'Office', season: 1, episode: 2, path: '/media/tv/o2.mkv', filename: 'o2.mkv', needsReview: true },
];

async function show(services, props = {}) {
  render(<LocalServicesProvider value={services}><LocalLibraryView {...props} /></LocalServicesProvider>);
  await act(async () => {});
}

const card = (title) => screen.getAllByTestId('local-card').find((node) => within(node).queryByText(title, { selector: '.local-card__title' }));

beforeEach(() => {
  useVodFavoritesStore.setState({ favorites: [] });
});

afterEach(() => {
  vi.useRealTimers();
});

describe('LocalLibraryView', () => {
  it.each([
    ['every type', {}, '2 titles need review — help us identify them.'],
    ['a host locked to movies', { initialFilter: 'movies', lockFilter: true }, '1 titles need review — help us identify them.'],
  ])('counts titles to review for %s', async (_, props, text) => {
    await show(fakeServices(ENTRIES), props);
    expect(screen.getByTestId('local-review-banner').textContent).toContain(text);
  });

  it('opens the not-found dialog instead of playing a file that vanished, and marks it', async () => {
    const onPlayVod = vi.fn();
    const services = fakeServices(ENTRIES, { checkPathExists: vi.fn(async () => false) });
    await show(services, { onPlayVod });
    await act(async () => fireEvent.click(within(card('Heat')).getByRole('button', { name: 'Play' })));
    expect(onPlayVod).not.toHaveBeenCalled();
    expect(services.markEntriesAvailability).toHaveBeenCalledWith(['heat'], []);
    expect(screen.getByRole('dialog', { name: 'File Not Found' }).textContent).toContain('/media/films/Heat.mkv');
  });

  it('plays an available file through the host', async () => {
    const onPlayVod = vi.fn();
    await show(fakeServices(ENTRIES), { onPlayVod });
    await act(async () => fireEvent.click(within(card('Heat')).getByRole('button', { name: 'Play' })));
    expect(onPlayVod).toHaveBeenCalledWith(expect.objectContaining({ url: '/media/films/Heat.mkv', source_id: 'local' }));
  });

  it('checks a missing file again from the dialog and clears its mark when found', async () => {
    const entries = [{ ...ENTRIES[0], unavailable: true }];
    const exists = vi.fn(async () => false);
    const services = fakeServices(entries, { checkPathExists: exists });
    await show(services);
    await act(async () => fireEvent.click(within(card('Heat')).getByRole('button', { name: 'Play' })));
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Check Again' })));
    expect(screen.getByRole('alert').textContent).toContain('File is still not found at the specified path.');
    exists.mockResolvedValue(true);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Check Again' })));
    expect(services.markEntriesAvailability).toHaveBeenCalledWith([], ['heat']);
    expect(screen.queryByRole('dialog', { name: 'File Not Found' })).toBeNull();
  });

  it('joins the sync findings into one notice and syncs again every 15 minutes', async () => {
    vi.useFakeTimers();
    const sync = vi.fn(async () => ({ added: 3, removed: 0, unavailable: 2, restored: 0 }));
    await show(fakeServices(ENTRIES, { syncLocalLibrary: sync }));
    await act(async () => {});
    expect(screen.getByText('Added 3 new items to Local Library · 2 items unavailable (files or drive missing)')).toBeTruthy();
    expect(sync).toHaveBeenCalledTimes(1);
    await act(async () => vi.advanceTimersByTime(SYNC_INTERVAL_MS));
    expect(sync).toHaveBeenCalledTimes(2);
  });

  it('removes a title only on the second click', async () => {
    const services = fakeServices(ENTRIES);
    await show(services);
    const heat = card('Heat');
    fireEvent.click(within(heat).getByRole('button', { name: 'Remove' }));
    expect(services.removeLocalEntries).not.toHaveBeenCalled();
    fireEvent.mouseLeave(heat);
    fireEvent.click(within(heat).getByRole('button', { name: 'Remove' }));
    expect(services.removeLocalEntries).not.toHaveBeenCalled();
    fireEvent.click(within(heat).getByRole('button', { name: 'Click again to remove' }));
    expect(services.removeLocalEntries).toHaveBeenCalledWith(['heat']);
  });

  it('lists a title under No Metadata once its poster failed three times', async () => {
    vi.useFakeTimers();
    await show(fakeServices(ENTRIES.slice(0, 1)));
    fireEvent.click(screen.getByRole('button', { name: 'No Metadata' }));
    expect(screen.queryByTestId('local-card')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'No Metadata' }));
    for (const wait of [...POSTER_RETRY_MS, 0]) {
      fireEvent.error(card('Heat').querySelector('img'));
      await act(async () => vi.advanceTimersByTime(wait));
    }
    fireEvent.click(screen.getByRole('button', { name: 'No Metadata' }));
    expect(card('Heat')).toBeDefined();
  });

  it('favourites a show under its show key with the series type', async () => {
    await show(fakeServices(ENTRIES));
    fireEvent.click(within(card('Office')).getByRole('button', { name: 'Add to favorites' }));
    expect(useVodFavoritesStore.getState().favorites[0]).toMatchObject({ id: 'local_office', type: 'series', title: 'Office' });
  });

  it('shows a show\'s episodes by season in its own details; Escape closes the menu first, then the view', async () => {
    const entries = [
      { id: 'b2', type: 'show', title: 'Office', season: 2, episode: 1, path: '/tv/b2.mkv', filename: 'b2.mkv' },
      { id: 'a2', type: 'show', title: 'Office', season: 1, episode: 2, path: '/tv/a2.mkv', filename: 'a2.mkv' },
      { id: 'a1', type: 'show', title: 'Pilot', season: 1, episode: 1, path: '/tv/a1.mkv', filename: 'a1.mkv' },
    ];
    // One show: the store groups its episodes under one key, sorted.
    const group = { kind: 'show', key: 'office', head: entries[2], episodes: [entries[2], entries[1], entries[0]] };
    const services = fakeServices(entries, { groupLocal: () => [group], extractEpisodeNumber: () => null });
    await show(services);
    fireEvent.click(within(card('Pilot')).getByRole('button', { name: 'Pilot' }));
    const details = screen.getByRole('dialog', { name: 'Pilot' });
    const names = () => within(details).getAllByTestId('local-episode').map((node) => node.querySelector('strong').textContent);
    expect(names()).toEqual(['1. Episode 1', '2. Office']);
    fireEvent.change(within(details).getByRole('combobox', { name: 'Season' }), { target: { value: '2' } });
    expect(names()).toEqual(['1. Office']);

    fireEvent.contextMenu(within(details).getAllByTestId('local-episode')[0]);
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('menu')).toBeNull();
    expect(screen.getByRole('dialog', { name: 'Pilot' })).toBeTruthy();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('dialog', { name: 'Pilot' })).toBeNull();
  });

  it('saves an episode\'s own numbers and locks its metadata', async () => {
    const entries = [{ id: 'e1', type: 'show', title: 'Office', path: '/tv/x.mkv', filename: 'x.mkv' }];
    const services = fakeServices(entries, { extractEpisodeNumber: () => ({ season: 3, episode: 4 }) });
    await show(services);
    fireEvent.click(within(card('Office')).getByRole('button', { name: 'Office' }));
    fireEvent.contextMenu(screen.getByTestId('local-episode'));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Edit episode metadata' }));
    const dialog = screen.getByRole('dialog', { name: 'Edit episode metadata' });
    const [season, episode] = within(dialog).getAllByRole('textbox');
    expect([season.value, episode.value]).toEqual(['3', '4']);
    fireEvent.change(episode, { target: { value: '0' } });
    expect(within(dialog).getByRole('button', { name: 'Save' }).disabled).toBe(true);
    fireEvent.change(episode, { target: { value: '5' } });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Save' }));
    const [ids, patch] = services.updateLocalEntries.mock.calls[0];
    expect(ids).toEqual(['e1']);
    expect(patch(entries[0])).toEqual({ season: 3, episode: 5, title: 'Office', metadataLocked: true });
  });
});
