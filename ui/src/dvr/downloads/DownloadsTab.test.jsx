import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fireEvent, render, screen, within } from '@testing-library/react';
import '../../i18n/index.js';
import { DownloadsTab } from './DownloadsTab.jsx';
import { POSTER_FLAG_KEY } from './posterFlag.js';

const MB = 1024 * 1024;

function entry(id, status, more = {}) {
  return {
    id,
    title: `Film ${id}`,
    savePath: `/media/Movies/Film ${id}.mp4`,
    status,
    progress: 0,
    bytesWritten: 0,
    totalBytes: null,
    speedBytes: 0,
    addedAt: 1_700_000_000_000,
    ...more,
  };
}

function makeActions() {
  return {
    pauseDownload: vi.fn(),
    resumeDownload: vi.fn(),
    cancelDownload: vi.fn(),
    removeDownload: vi.fn(),
    clearCompleted: vi.fn(),
  };
}

function renderTab(downloads, { onPlay } = {}) {
  const actions = makeActions();
  const view = render(<DownloadsTab downloads={downloads} actions={actions} onPlay={onPlay} />);
  return { ...view, actions };
}

const card = (heading) => screen.getByRole('heading', { name: heading }).closest('li');
const buttonTitles = (li) => within(li).getAllByRole('button').map((button) => button.getAttribute('title'));

beforeEach(() => localStorage.clear());
afterEach(() => localStorage.clear());

describe('the downloads tab', () => {
  it('says so when there are no downloads, and when a search finds none', () => {
    const { rerender, actions } = renderTab([]);
    expect(screen.getByText('0 downloads')).toBeTruthy();
    expect(screen.getByText('No downloads')).toBeTruthy();
    expect(screen.getByText('Start a download from Movie or Series details')).toBeTruthy();
    expect(screen.queryByText('Clear Completed/Failed')).toBeNull();

    rerender(<DownloadsTab downloads={[entry('a', 'completed')]} actions={actions} />);
    fireEvent.change(screen.getByPlaceholderText('Search downloads...'), { target: { value: 'zebra' } });
    expect(screen.getByText('No matching downloads')).toBeTruthy();
    expect(screen.getByText('Try searching for a different keyword')).toBeTruthy();
    expect(screen.queryByText('No downloads')).toBeNull();

    fireEvent.click(screen.getByText('✕'));
    expect(screen.getByPlaceholderText('Search downloads...').value).toBe('');
    expect(screen.getByRole('heading', { name: 'Film a' })).toBeTruthy();
  });

  it('searches titles and save paths', () => {
    renderTab([
      entry('a', 'completed', { title: 'Show - S01E02 - Pilot', savePath: '/media/Series/show.mkv' }),
      entry('b', 'completed', { title: 'Heat', savePath: '/media/Movies/heat.mp4' }),
    ]);
    const search = screen.getByPlaceholderText('Search downloads...');
    fireEvent.change(search, { target: { value: 'movies' } });
    expect(screen.getAllByRole('heading').map((h) => h.textContent)).toEqual(['Heat']);
    fireEvent.change(search, { target: { value: 'pilot' } });
    expect(screen.getAllByRole('heading').map((h) => h.textContent)).toEqual(['Show']);
  });

  it('splits an episode title into heading and subtitle, under it the save path', () => {
    renderTab([entry('a', 'completed', { title: 'Show - S01E02 - Pilot', savePath: '/media/Series/show.mkv' })]);
    const li = card('Show');
    expect(within(li).getByText('S01E02 · Pilot')).toBeTruthy();
    expect(within(li).getByText('/media/Series/show.mkv')).toBeTruthy();
  });

  it('counts the statuses in chips and shows each card\'s badge and buttons', () => {
    const onPlay = vi.fn();
    renderTab([
      entry('run', 'downloading', { progress: 42.4, bytesWritten: 5 * MB, totalBytes: 10 * MB, speedBytes: 2 * MB }),
      entry('post', 'downloading', { progress: 100, statusText: 'Extracting 2 subtitles' }),
      entry('wait', 'queued'),
      entry('hold', 'paused', { progress: 10, bytesWritten: MB, speedBytes: 3 * MB }),
      entry('done', 'completed'),
      entry('bad', 'failed', { error: 'Download not found or already finished' }),
      entry('gone', 'canceled'),
    ], { onPlay });

    expect(['2 downloading', '1 queued', '1 paused', '1 downloaded', '2 canceled/failed']
      .map((text) => screen.getByText(text).getAttribute('title'))).toEqual([
      'Currently downloading', 'Queued waiting to download', 'Paused downloads', 'Successfully downloaded',
      'Canceled or failed downloads',
    ]);

    const cases = [
      ['Film run', 'DOWNLOADING', ['Pause Download', 'Cancel download']],
      ['Film post', 'EXTRACTING SUBTITLES', ['Cannot pause during post-processing', 'Cancel download']],
      ['Film wait', 'QUEUED', ['Pause Download', 'Cancel download']],
      ['Film hold', 'PAUSED', ['Resume download', 'Cancel download']],
      ['Film done', null, ['Play downloaded file', 'Remove from list']],
      ['Film bad', 'FAILED', ['Remove from list']],
      ['Film gone', 'CANCELED', ['Remove from list']],
    ];
    for (const [heading, badge, titles] of cases) {
      const li = card(heading);
      expect(li.querySelector('.download-badge')?.textContent ?? null).toBe(badge);
      expect(buttonTitles(li)).toEqual(titles);
    }
    expect(within(card('Film post')).getByTitle('Cannot pause during post-processing').disabled).toBe(true);
    expect(within(card('Film run')).getByTitle('Pause Download').disabled).toBe(false);
  });

  it('shows each status\'s progress lines', () => {
    renderTab([
      entry('run', 'downloading', { progress: 42.4, bytesWritten: 5 * MB, totalBytes: 10 * MB, speedBytes: 2 * MB }),
      entry('open', 'downloading', { progress: 0, bytesWritten: 1536 }),
      entry('post', 'downloading', { progress: 100, statusText: 'Found 3 streams' }),
      entry('hold', 'paused', { progress: 10.6, bytesWritten: MB, speedBytes: 3 * MB }),
      entry('wait', 'queued'),
      entry('bad', 'failed', { error: 'Download not found or already finished' }),
      entry('odd', 'failed', { error: 'disk full' }),
    ]);
    const text = (heading, selector) => [...card(heading).querySelectorAll(selector)].map((node) => node.textContent);
    expect(text('Film run', '.download-stats span')).toEqual(['5 MB / 10 MB', '2.00 MB/s', '42%']);
    expect(text('Film open', '.download-stats span')).toEqual(['1.5 KB', '0 KB/s', '0%']);
    expect(text('Film post', '.download-note')).toEqual(['Video finished downloading.', 'Extracting 3 subtitles please wait']);
    expect(text('Film hold', '.download-stats span')).toEqual(['1 MB', 'PAUSED', '11%']);
    expect(card('Film hold').querySelector('.download-progress.paused')).toBeTruthy();
    expect(card('Film run').querySelector('.download-bar > div').style.width).toBe('42.4%');
    expect(text('Film wait', '.download-note')).toEqual(['Waiting in queue...']);
    expect(text('Film bad', '.download-error')).toEqual(['Error: Download not found or already finished']);
    expect(text('Film odd', '.download-error')).toEqual(['Error: disk full']);
  });

  it('calls the store\'s actions with the entry\'s id', () => {
    const { actions } = renderTab([
      entry('run', 'downloading'), entry('hold', 'paused'), entry('done', 'completed'),
    ]);
    fireEvent.click(within(card('Film run')).getByTitle('Pause Download'));
    fireEvent.click(within(card('Film run')).getByTitle('Cancel download'));
    fireEvent.click(within(card('Film hold')).getByTitle('Resume download'));
    fireEvent.click(within(card('Film done')).getByTitle('Remove from list'));
    expect(actions.pauseDownload).toHaveBeenCalledWith('run');
    expect(actions.cancelDownload).toHaveBeenCalledWith('run');
    expect(actions.resumeDownload).toHaveBeenCalledWith('hold');
    expect(actions.removeDownload).toHaveBeenCalledWith('done');
  });

  it('offers "Clear Completed/Failed" while only a paused entry has stopped', () => {
    const { actions } = renderTab([entry('run', 'downloading'), entry('hold', 'paused')]);
    fireEvent.click(screen.getByText('Clear Completed/Failed'));
    expect(actions.clearCompleted).toHaveBeenCalledWith();
  });

  it('hides "Clear Completed/Failed" while everything runs or waits', () => {
    renderTab([entry('run', 'downloading'), entry('wait', 'queued')]);
    expect(screen.queryByText('Clear Completed/Failed')).toBeNull();
  });

  it('plays a finished download as a completed recording, and offers no play without a host', () => {
    const onPlay = vi.fn();
    const done = entry('done', 'completed', { title: 'Heat', savePath: '/media/Movies/Heat.mp4', addedAt: 1_700_000_123_456 });
    const { unmount } = renderTab([done], { onPlay });
    fireEvent.click(screen.getByTitle('Play downloaded file'));
    expect(onPlay).toHaveBeenCalledWith({
      file_path: '/media/Movies/Heat.mp4',
      filename: '',
      channel_name: 'Media Download',
      program_title: 'Heat',
      status: 'completed',
      auto_delete_policy: 'keep_forever',
      created_at: 1_700_000_123,
      actual_start: 1_700_000_123,
      scheduled_start: 1_700_000_123,
      scheduled_end: 1_700_000_123,
    });
    unmount();
    renderTab([done]);
    expect(screen.queryByTitle('Play downloaded file')).toBeNull();
  });

  it('shows posters with the watched bar, or the watched line, by the stored flag', () => {
    const watched = entry('done', 'completed', { poster: 'http://127.0.0.1/p.jpg', watchProgressSeconds: 30, durationSecs: 120 });
    const { unmount } = renderTab([watched]);
    const li = card('Film done');
    expect(li.querySelector('.download-poster img')).toBeTruthy();
    expect(li.querySelector('.download-watched-bar > div').style.width).toBe('25%');
    expect(within(li).queryByText('Watched: 25%')).toBeNull();

    fireEvent.click(screen.getByRole('checkbox', { name: 'Show Posters' }));
    expect(localStorage.getItem(POSTER_FLAG_KEY)).toBe('false');
    expect(li.querySelector('.download-poster')).toBeNull();
    expect(within(li).getByText('Watched: 25%')).toBeTruthy();

    unmount();
    renderTab([watched]);
    expect(screen.getByRole('checkbox', { name: 'Show Posters' }).checked).toBe(false);
  });

  it('drops a poster that fails to load', () => {
    renderTab([entry('done', 'completed', { poster: 'http://127.0.0.1/missing.jpg' })]);
    fireEvent.error(card('Film done').querySelector('.download-poster img'));
    expect(card('Film done').querySelector('.download-poster')).toBeNull();
  });
});
