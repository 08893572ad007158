import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen, within } from '@testing-library/react';
import '../i18n/index.js';
import { useToastStore } from '../uiState/toasts.js';
import { useUIStore } from '../uiState/uiStore.js';
import { invoke, setInvokeImplementation } from '../shell/core.js';
import { useLibraryDamageStore, watchLibraryDamage } from '../library/libraryDamage.js';
import {
  LibraryDamageNotice, PlaylistQueueModal, SyncProgressToast, ToastStack, formatResumeTime, notifyAutoSyncFailures,
} from './index.js';
import { applyQueueDrop, dropEdgeFor, queueProgressRecord, removeQueueItem } from './queueEdits.js';

const clearToasts = () => useToastStore.getState().toasts.forEach((toast) => useToastStore.getState().removeToast(toast.id));

describe('toast stack', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    clearToasts();
    vi.useRealTimers();
  });
  const add = (message, type) => act(() => { useToastStore.getState().addToast(message, type); });

  it('folds three errors into one toast, also across a success between them', () => {
    render(<ToastStack />);
    add('first failed', 'error');
    add('saved', 'success');
    add('second failed', 'error');
    add('third failed', 'error');
    const toasts = document.querySelectorAll('.toast-container .toast');
    expect([...toasts].map((el) => el.className)).toEqual(['toast error', 'toast success']);
    expect(toasts[0].querySelector('.toast-message').textContent).toBe('first failed\nsecond failed\nthird failed');
    expect(within(toasts[0]).getByText('3 errors')).toHaveProperty('title', '3 errors');
    expect(toasts[1].querySelector('.toast-count')).toBeNull();
  });

  it('shows provider texts as text, never as markup', () => {
    render(<ToastStack />);
    add('<img src="x" onerror="alert(1)"><b>bold</b>', 'error');
    const message = document.querySelector('.toast-message');
    expect(message.textContent).toBe('<img src="x" onerror="alert(1)"><b>bold</b>');
    expect(message.querySelector('img, b')).toBeNull();
  });

  it('slides a closed toast out and removes it 300 ms later; others leave after 6 s', () => {
    render(<ToastStack />);
    add('one', 'success');
    add('two', 'success');
    fireEvent.click(screen.getAllByRole('button', { name: 'Close' })[0]);
    expect(document.querySelector('.toast').classList.contains('hiding')).toBe(true);
    act(() => vi.advanceTimersByTime(300));
    expect(useToastStore.getState().toasts.map((toast) => toast.message)).toEqual(['two']);
    act(() => vi.advanceTimersByTime(5700));
    expect(document.querySelector('.toast-container')).toBeNull();
  });
});

describe('damaged library notice', () => {
  let stopWatching;
  beforeEach(() => {
    useLibraryDamageStore.setState({ reported: false, damage: null, dismissed: false });
    setInvokeImplementation(async (cmd) => {
      if (cmd === 'plugin:path|resolve_directory') return '/home/anna/.local/share/com.kemra.app';
      if (cmd === 'plugin:log|log') return null;
      throw cmd.startsWith('plugin:sql|')
        ? 'SQL step failed: database disk image is malformed (code 11)'
        : 'Failed to upsert channels: file is not a database (/home/anna/.local/share/com.kemra.app/kemra.db)';
    });
    stopWatching = watchLibraryDamage();
  });
  afterEach(() => {
    stopWatching();
    setInvokeImplementation(null);
  });

  it('shows one notice naming the file for many failures, and none again once dismissed', async () => {
    render(<LibraryDamageNotice />);
    const fail = () => Promise.all([
      invoke('plugin:sql|select', { db: 'sqlite:kemra.db', query: 'SELECT 1', values: [] }),
      invoke('bulk_upsert_channels', { channels: [] }),
      invoke('plugin:sql|execute', { db: 'sqlite:kemra.db', query: 'DELETE FROM channels', values: [] }),
    ].map((call) => call.catch(() => {})));
    await act(fail);
    const notice = await screen.findByRole('alert');
    expect(screen.getAllByRole('alert')).toHaveLength(1);
    expect(within(notice).getByText('The library file is damaged')).toBeTruthy();
    expect(notice.querySelector('.library-damage-text').textContent).toBe(
      'Kemra cannot read /home/anna/.local/share/com.kemra.app/kemra.db: database disk image is malformed. The file is left as'
      + ' it is. Close Kemra and put back a copy of it from a backup, or move it away to start with an empty library.',
    );

    fireEvent.click(within(notice).getByRole('button', { name: 'Dismiss' }));
    expect(screen.queryByRole('alert')).toBeNull();
    await act(fail);
    expect(screen.queryByRole('alert')).toBeNull();
  });
});

describe('failed automatic syncs', () => {
  afterEach(clearToasts);

  it('two failed sources give one error toast of two lines', () => {
    const reported = notifyAutoSyncFailures([
      { name: 'Alpha', result: { success: false, error: 'timeout' } },
      { name: 'Beta', result: { success: true } },
      { name: 'Gamma', result: { success: false } },
    ]);
    expect(reported).toBe(2);
    expect(useToastStore.getState().toasts).toEqual([expect.objectContaining({
      type: 'error', count: 1, message: 'Auto-sync failed: Alpha - timeout\nAuto-sync failed: Gamma - Unknown error occurred',
    })]);
  });

  it('a batch without failures shows nothing', () => {
    expect(notifyAutoSyncFailures([{ name: 'Alpha', result: { success: true } }])).toBe(0);
    expect(notifyAutoSyncFailures(undefined)).toBe(0);
    expect(useToastStore.getState().toasts).toEqual([]);
  });
});

describe('sync notice', () => {
  afterEach(() => act(() => useUIStore.setState({
    channelSyncing: false, vodSyncing: false, tmdbMatching: false, syncProgress: null, syncStatusMessage: null,
  })));
  const set = (state) => act(() => useUIStore.setState(state));

  it.each([
    [{ done: 1, total: 3 }, '33%'],
    [{ done: 7, total: 5 }, '100%'],
    [{ done: 1, total: 1 }, null],
    [null, null],
  ])('progress %j shows %s', (progress, want) => {
    set({ channelSyncing: true, syncProgress: progress });
    render(<SyncProgressToast />);
    expect(screen.queryByRole('progressbar')?.getAttribute('aria-valuenow') ?? null).toBe(want && want.replace('%', ''));
    expect(document.querySelector('.sync-progress-percent')?.textContent ?? null).toBe(want);
  });

  it('says what runs', () => {
    set({ channelSyncing: true, vodSyncing: true });
    render(<SyncProgressToast />);
    expect(screen.getByText('Syncing channels & VOD...')).toBeTruthy();
    expect(screen.getByText('During sync, performance may be slower.')).toBeTruthy();
  });

  it('stays dismissed until the busy period ends; the next one shows it again', () => {
    set({ channelSyncing: true });
    render(<SyncProgressToast />);
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    set({ vodSyncing: true });
    set({ channelSyncing: false });
    expect(screen.queryByRole('status')).toBeNull();
    set({ vodSyncing: false });
    set({ tmdbMatching: true });
    expect(screen.getByText('Matching with TMDB...')).toBeTruthy();
  });
});

it.each([[125, '2:05'], [3725, '62:05'], [0, '0:00'], [59.9, '0:59'], [-3, '0:00']])('formatResumeTime(%s) is %s', (seconds, want) => {
  expect(formatResumeTime(seconds)).toBe(want);
});

// A queue as the on-demand store keeps it, enough for the panel.
function fakeQueue(ids, { currentIndex = 0, activePlaylistId = 'pl-1' } = {}) {
  const queue = {
    activePlaylistId,
    activePlaylistName: 'Weekend',
    isShuffle: false,
    currentIndex,
    items: ids.map((id) => ({ id, title: `Title ${id}`, itemType: id === '2' ? 'episode' : 'movie', sourceName: 'Home' })),
    moveItem: vi.fn((from, to) => {
      const playing = queue.items[queue.currentIndex];
      const [moved] = queue.items.splice(from, 1);
      queue.items.splice(to, 0, moved);
      queue.currentIndex = queue.items.indexOf(playing);
    }),
    removeItem: vi.fn((index) => queue.items.splice(index, 1)),
  };
  return queue;
}

describe('queue edits', () => {
  it('drags the first item onto the third: order 2, 3, 1, the stored playlist follows, the playing item stays', () => {
    const queue = fakeQueue(['1', '2', '3'], { currentIndex: 1 });
    const playlists = { reorderPlaylistItems: vi.fn(), removeItemFromPlaylist: vi.fn() };
    expect(dropEdgeFor(queue.items, '1', '3')).toBe('after');
    expect(dropEdgeFor(queue.items, '3', '1')).toBe('before');
    expect(dropEdgeFor(queue.items, '3', '3')).toBeNull();
    expect(applyQueueDrop({ queue, playlists }, '1', '3')).toBe(true);
    expect(queue.items.map((item) => item.id)).toEqual(['2', '3', '1']);
    expect(playlists.reorderPlaylistItems).toHaveBeenCalledWith('pl-1', 0, 2);
    expect(queue.items[queue.currentIndex].id).toBe('2');
  });

  it.each([
    ['on itself', '1', '1'],
    ['nowhere', '1', null],
    ['an item no longer queued', 'gone', '2'],
  ])('a drop %s changes nothing', (_, active, over) => {
    const queue = fakeQueue(['1', '2', '3']);
    const playlists = { reorderPlaylistItems: vi.fn() };
    expect(applyQueueDrop({ queue, playlists }, active, over)).toBe(false);
    expect(queue.moveItem).not.toHaveBeenCalled();
    expect(playlists.reorderPlaylistItems).not.toHaveBeenCalled();
  });

  it('keeps the playing item and removes others from the queue and the stored playlist', () => {
    const queue = fakeQueue(['1', '2', '3']);
    const playlists = { removeItemFromPlaylist: vi.fn() };
    expect(removeQueueItem({ queue, playlists }, 0)).toBe(false);
    expect(removeQueueItem({ queue, playlists }, 2)).toBe(true);
    expect(playlists.removeItemFromPlaylist).toHaveBeenCalledWith('pl-1', '3');
    expect(queue.items.map((item) => item.id)).toEqual(['1', '2']);
  });

  it.each([
    [{ progressSeconds: 125, totalDuration: 3600 }, false, 3.47],
    [{ progressSeconds: 3300, totalDuration: 3600 }, true, 91.67],
    [{ progressSeconds: 100, totalDuration: 0 }, false, 0],
    [{ progressSeconds: 10, totalDuration: 3600, completed: true }, true, 0.28],
  ])('progress %j: completed %s at %s %%', (stored, completed, percent) => {
    const record = queueProgressRecord(stored);
    expect(record.completed).toBe(completed);
    expect(record.percent).toBeCloseTo(percent, 2);
  });
});

describe('queue panel', () => {
  function show(queue, progress = {}) {
    const onPlayItem = vi.fn();
    const onClose = vi.fn();
    const playlists = { reorderPlaylistItems: vi.fn(), removeItemFromPlaylist: vi.fn() };
    render(<PlaylistQueueModal isOpen queue={queue} playlists={playlists} progress={progress} onClose={onClose} onPlayItem={onPlayItem} />);
    return { onPlayItem, onClose, rows: [...document.querySelectorAll('.playlist-queue-item')] };
  }

  it('marks the playing and the next item, and offers removal only of the others', () => {
    const { rows } = show(fakeQueue(['1', '2', '3']));
    expect(screen.getByText('Playing 1 of 3')).toBeTruthy();
    expect(rows.map((row) => row.className)).toEqual(['playlist-queue-item is-current', 'playlist-queue-item is-next', 'playlist-queue-item']);
    expect(within(rows[0]).getByText('Currently playing')).toBeTruthy();
    expect(within(rows[1]).getByText('Next up')).toBeTruthy();
    expect(rows.map((row) => within(row).queryAllByRole('button', { name: 'Remove from queue' }).length)).toEqual([0, 1, 1]);
  });

  it('shows the resume chip and bar part-way through, and "Watched" alone once completed', () => {
    const { rows, onPlayItem } = show(fakeQueue(['1', '2', '3']), {
      2: queueProgressRecord({ progressSeconds: 125, totalDuration: 3600 }),
      3: queueProgressRecord({ progressSeconds: 3300, totalDuration: 3600 }),
    });
    const resume = within(rows[1]).getByText('Resume 2:05');
    expect(rows[1].querySelector('.playlist-queue-item__progress').title).toBe('3%');
    expect(within(rows[2]).getByText('Watched')).toBeTruthy();
    expect(rows[2].querySelector('.playlist-queue-item__progress, .playlist-queue-item__resume')).toBeNull();
    fireEvent.click(resume);
    fireEvent.keyDown(resume, { key: 'Enter' });
    expect(onPlayItem.mock.calls).toEqual([[1], [1]]);
  });

  it('closes on Escape and on a click outside the panel, not inside it', () => {
    const { onClose } = show(fakeQueue(['1']));
    fireEvent.click(document.querySelector('.playlist-queue-modal'));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(document.querySelector('.playlist-queue-overlay'));
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  it('says so when the queue is empty, and draws nothing without a queue', () => {
    show(fakeQueue([], { currentIndex: -1 }));
    expect(screen.getByText('No content available')).toBeTruthy();
    expect(screen.queryByText(/Playing/)).toBeNull();
    const { container } = render(<PlaylistQueueModal isOpen queue={null} onClose={() => {}} onPlayItem={() => {}} />);
    expect(container.childNodes).toHaveLength(0);
  });
});
