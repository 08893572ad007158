import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import '../../i18n/index.js';
import { openLibrary } from '../../test/libraryHarness.js';
import { createLibraryAccess } from '../../library/access/index.js';
import { dbEvents } from '../../library/events.js';
import { useSettingsStore } from '../../settings/store.js';
import { useVodFavoritesStore } from '../stores/index.js';
import VodDetails from './VodDetails.jsx';

// The views read the library through its `db`: here one on sql.js.
const holder = vi.hoisted(() => ({ db: null, file: null, sync: null }));
vi.mock('../../library/index.js', async (importOriginal) => ({
  ...(await importOriginal()),
  db: (await import('../../test/libraryDb.js')).dbOf(holder),
}));
vi.mock('../../platform/sources.js', async (importOriginal) => ({
  ...(await importOriginal()),
  getSource: async (id) => ({ success: true, data: id === 'x' ? { id: 'x', name: 'Fake TV', type: 'm3u' } : undefined }),
}));
vi.mock('../../sync/index.js', async (importOriginal) => ({
  ...(await importOriginal()),
  syncSeriesEpisodes: (...args) => holder.sync(...args),
  fetchVodProviderTrailerInfo: async () => ({ tmdbId: null, youtubeTrailer: null }),
}));

async function library() {
  const { db, file } = await openLibrary();
  holder.db = db;
  holder.file = file;
  file.exec(`
    INSERT INTO vodMovies (stream_id, source_id, name, year, rating, duration, plot, direct_url, stream_icon, container_extension) VALUES
      ('x_1', 'x', 'Heat', '1995', '"7.9"', 170, 'Crime.', 'http://127.0.0.1:9/movie/u/p/1.mkv', 'http://img.example/1.jpg', 'mkv');
    INSERT INTO vodSeries (series_id, source_id, name, cover, plot) VALUES ('x_9', 'x', 'Harbour Watch', 'http://img.example/9.jpg', 'Docks.');
  `);
  return createLibraryAccess(db, { invoke: async () => null });
}

beforeEach(() => {
  useSettingsStore.setState({ tmdbApiKey: '', posterDbApiKey: '' });
  useVodFavoritesStore.setState({ favorites: [] });
  holder.sync = vi.fn(async () => 0);
});
afterEach(() => vi.restoreAllMocks());

describe('the movie details view', () => {
  it('shows the row, plays it with the chosen player and keeps the favourite', async () => {
    const access = await library();
    const onPlay = vi.fn();
    const onPlayerMode = vi.fn();
    render(<VodDetails type="movie" item={{ stream_id: 'x_1' }} onPlay={onPlay} onClose={() => {}} playerMode="embedded" onPlayerMode={onPlayerMode} access={access} />);
    const view = await screen.findByRole('dialog', { name: 'Heat' });
    expect(within(view).getByText('★ 7.9')).toBeTruthy();
    expect(within(view).getByText('2h 50m')).toBeTruthy();
    expect(within(view).getByText('Crime.')).toBeTruthy();
    expect(await within(view).findByText('MKV')).toBeTruthy();

    fireEvent.click(within(view).getByRole('button', { name: 'Player Options' }));
    fireEvent.click(within(view).getByRole('menuitem', { name: /Popout Player/ }));
    await waitFor(() => expect(onPlay).toHaveBeenCalled());
    expect(onPlayerMode).toHaveBeenCalledWith('popout');
    expect(onPlay.mock.calls[0]).toEqual([expect.objectContaining({ url: 'http://127.0.0.1:9/movie/u/p/1.mkv', type: 'movie', mediaId: 'x_1', plot: 'Crime.' }), 'popout']);

    fireEvent.click(within(view).getByRole('button', { name: /Add to Favorites/ }));
    expect(useVodFavoritesStore.getState().favorites[0]).toMatchObject({ id: 'x_1', type: 'movie', title: 'Heat', year: '1995' });
  });
});

describe('the series details view', () => {
  it('lists synced episodes by season, shows progress, plays from 0 at 96 % and marks one watched', async () => {
    const access = await library();
    holder.sync = vi.fn(async () => {
      holder.file.exec(`INSERT INTO vodEpisodes (id, series_id, season_num, episode_num, title, direct_url, duration) VALUES
        ('e11', 'x_9', 1, 1, 'Low Tide', 'http://127.0.0.1:9/11.mp4', 45), ('e12', 'x_9', 1, 2, '', 'http://127.0.0.1:9/12.mp4', 44),
        ('e21', 'x_9', 2, 1, 'High Water', 'http://127.0.0.1:9/21.mp4', 50);
        INSERT INTO episode_history (episode_id, series_id, source_id, season_num, episode_num, watched_at, progress_seconds, total_duration, completed)
        VALUES ('e11', 'x_9', 'x', 1, 1, 1, 2592, 2700, 0);`);
      dbEvents.notify('vodEpisodes', 'update');
      dbEvents.notify('episode_history', 'update');
      return 3;
    });
    const onPlay = vi.fn();
    render(<VodDetails type="series" item={{ series_id: 'x_9' }} onPlay={onPlay} onClose={() => {}} playerMode="embedded" access={access} />);
    const view = await screen.findByRole('dialog', { name: 'Harbour Watch' });
    await within(view).findByText('1. Low Tide');
    expect(holder.sync).toHaveBeenCalledWith(expect.objectContaining({ id: 'x' }), 'x_9');
    expect(within(view).getByText('2. Episode 2')).toBeTruthy();
    expect(within(view).getByText('2 Seasons')).toBeTruthy();
    await waitFor(() => expect(view.querySelector('.vod-episode__progress')?.style.width).toBe('96%'));

    fireEvent.click(within(view).getByRole('button', { name: 'Play Low Tide' }));
    await waitFor(() => expect(onPlay).toHaveBeenCalled());
    expect(onPlay.mock.calls[0][0]).toMatchObject({ episodeId: 'e11', seasonNum: 1, type: 'series', mediaId: 'x_9_ep_e11' });
    expect(holder.file.run("SELECT progress_seconds, total_duration FROM episode_history WHERE episode_id = 'e11'")).toEqual([{ progress_seconds: 0, total_duration: 2700 }]);

    fireEvent.click(within(view).getByRole('tab', { name: 'Season 2' }));
    const watched = await within(view).findByRole('button', { name: 'Mark as Watched' });
    fireEvent.click(watched);
    await within(view).findByRole('button', { name: 'Mark as Unwatched' });
  });

  it('shows a failed sync with its text redacted, and tries again on Retry', async () => {
    const access = await library();
    holder.sync = vi.fn(async () => {
      throw new Error('portal http://portal.example/load.php?mac=00:1A:79:AA:BB:CC&token=s3cret answered 500');
    });
    render(<VodDetails type="series" item={{ series_id: 'x_9' }} onPlay={() => {}} onClose={() => {}} access={access} />);
    const alert = await screen.findByRole('alert');
    expect(alert.textContent).toContain('mac=***&token=***');
    expect(alert.textContent).not.toMatch(/00:1A|s3cret/);
    fireEvent.click(within(alert).getByRole('button', { name: 'Retry' }));
    await waitFor(() => expect(holder.sync).toHaveBeenCalledTimes(2));
  });

  it('shows "Source not found" with a retry when the source record is missing', async () => {
    const access = await library();
    holder.file.exec("UPDATE vodSeries SET source_id = 'gone'");
    render(<VodDetails type="series" item={{ series_id: 'x_9' }} onPlay={() => {}} onClose={() => {}} access={access} />);
    const alert = await screen.findByRole('alert');
    expect(alert.textContent).toContain('Source not found');
    expect(within(alert).getByRole('button', { name: 'Retry' })).toBeTruthy();
    expect(holder.sync).not.toHaveBeenCalled();
  });
});
