import { describe, expect, it } from 'vitest';
import { countOf, openAccess, rows, startDuring } from './testing.js';

// Series "s" with four episodes of season 1; E4 has been half watched before.
const SERIES = `
  INSERT INTO vodEpisodes (id, series_id, season_num, episode_num, title) VALUES
    ('e1', 's', 1, 1, 'One'), ('e2', 's', 1, 2, 'Two'), ('e3', 's', 1, 3, 'Three'), ('e4', 's', 1, 4, NULL);
  INSERT INTO episode_history (episode_id, series_id, source_id, season_num, episode_num, watched_at, progress_seconds, total_duration)
    VALUES ('e4', 's', 'src', 1, 4, 5, 600, 2400);
  INSERT INTO vod_history (media_id, media_type, source_id, title, watched_at, poster_url)
    VALUES ('s', 'series', 'src', 'The Series', 5, 'poster.jpg');
`;

const seriesRow = (file) =>
  rows(
    file,
    "SELECT title, poster_url, season_num, episode_num, episode_title, progress_seconds, total_duration FROM vod_history WHERE media_id = 's'",
  );

describe('episode progress', () => {
  it.each([
    [2160, 2400, 1],
    [2396, 2400, 1],
    [2150, 2400, 0],
    [1, 1, 1],
    [0, 0, 0],
  ])('%i of %i s is completed: %i', async (progress, duration, completed) => {
    const { access, file } = await openAccess();
    await access.recordEpisodeWatch('x1', 'other', 'src', 0, 0, 'T', progress, duration);
    expect(rows(file, 'SELECT completed FROM episode_history')).toEqual([{ completed }]);
  });

  it('keeps a known duration when a report comes without one, and judges against it', async () => {
    const { access, file, events } = await openAccess();
    await access.recordEpisodeWatch('x1', 'other', 'src', 0, 0, 'T', 100, 2400);
    await access.recordEpisodeWatch('x1', 'other', 'src', 0, 0, 'T', 2200, 0);
    expect(rows(file, 'SELECT progress_seconds, total_duration, completed FROM episode_history')).toEqual([
      { progress_seconds: 2200, total_duration: 2400, completed: 1 },
    ]);
    expect(events).toEqual(['episode_history:update', 'episode_history:update']);
  });

  it('points the series at the next episode, with that episode’s own progress, once one is done', async () => {
    const { access, file } = await openAccess();
    file.exec(SERIES);
    await access.recordEpisodeWatch('e3', 's', 'src', 1, 3, 'Three', 2300, 2400);
    expect(seriesRow(file)).toEqual([
      {
        title: 'The Series',
        poster_url: 'poster.jpg',
        season_num: 1,
        episode_num: 4,
        episode_title: 'Episode 4',
        progress_seconds: 600,
        total_duration: 2400,
      },
    ]);
  });

  it('marks the last episode watched and leaves the series on it at 1 of 1', async () => {
    const { access, file } = await openAccess();
    file.exec(SERIES);
    await access.setVodEpisodeWatchedState('s', 'e4', 'src', 1, 4, 'Finale', 'The Series', 'p.jpg', true);
    expect(seriesRow(file)).toEqual([
      expect.objectContaining({ episode_num: 4, episode_title: 'Finale', progress_seconds: 1, total_duration: 1 }),
    ]);
    expect(rows(file, "SELECT completed FROM episode_history WHERE episode_id = 'e4'")).toEqual([{ completed: 1 }]);
  });

  it('takes the series off the recently-watched list when its only watched episode is unmarked', async () => {
    const { access, file } = await openAccess();
    file.exec(SERIES);
    await access.setVodEpisodeWatchedState('s', 'e4', 'src', 1, 4, null, 'The Series', null, false);
    expect(countOf(file, 'vod_history')).toBe(0);
    expect(countOf(file, 'episode_history')).toBe(0);
  });

  it('finds the neighbours of an episode, none before the first', async () => {
    const { access, file } = await openAccess();
    file.exec(SERIES);
    await expect(access.getAdjacentEpisode('s', 1, 1, 'previous')).resolves.toBeNull();
    await expect(access.getAdjacentEpisode('s', 1, 1, 'next')).resolves.toMatchObject({ id: 'e2' });
    await expect(access.getAdjacentEpisode('s', 1, 4, 'next')).resolves.toBeNull();
    await expect(access.getAdjacentEpisode('s', 2, 1, 'next')).resolves.toBeNull();
  });

  it('reads a local show whose key spells the title with underscores', async () => {
    const entries = [
      { id: 'a2', type: 'show', title: 'Pilot again', season: 1, episode: 2 },
      { id: 'a1', type: 'show', title: 'Pilot', season: 1, episode: 1 },
    ];
    const localLibrary = {
      readLocalLibrary: () => entries,
      groupLocal: (list) => [{ kind: 'show', key: 'my_show', head: { title: 'My Show' }, episodes: list }],
      localEntryToStoredEpisode: (entry, seriesId, showTitle) => ({ id: entry.id, series_id: seriesId, showTitle }),
    };
    const { access } = await openAccess({ localLibrary });
    await expect(access.getSeriesEpisodes('local_My Show')).resolves.toEqual([
      { id: 'a1', series_id: 'local_My Show', showTitle: 'My Show' },
      { id: 'a2', series_id: 'local_My Show', showTitle: 'My Show' },
    ]);
    await expect(access.getSeriesEpisodes('local_Other Show')).resolves.toEqual([]);
  });
});

describe('recently watched', () => {
  it('records one row when a progress report arrives while the first record looks it up', async () => {
    const { access, db, file } = await openAccess();
    const second = startDuring(db, 'SELECT * FROM vod_history', () =>
      access.recordVodWatch('m1', 'movie', 'src', 'Film', 'p.jpg'),
    );
    await access.recordVodWatch('m1', 'movie', 'src', 'Film', 'p.jpg');
    await second();
    expect(countOf(file, 'vod_history')).toBe(1);
  });

  it('keeps trailer plays out of the history', async () => {
    const { access, file, events } = await openAccess();
    await access.recordVodWatch('m1', 'movie', 'trailer', 'Trailer');
    await access.updateVodWatchProgress('m1', 'movie', 30, 120, 'trailer', 'Trailer');
    expect(countOf(file, 'vod_history')).toBe(0);
    expect(events).toEqual([]);
  });

  it('keeps the duration of a movie when progress comes without one', async () => {
    const { access, file, events } = await openAccess();
    await access.updateVodWatchProgress('m1', 'movie', 60, 5400);
    await access.updateVodWatchProgress('m1', 'movie', 90, 0);
    expect(rows(file, 'SELECT source_id, title, progress_seconds, total_duration FROM vod_history')).toEqual([
      { source_id: 'unknown', title: 'Unknown', progress_seconds: 90, total_duration: 5400 },
    ]);
    await expect(access.getVodWatchProgress('m1', 'movie')).resolves.toEqual({
      progress_seconds: 90,
      total_duration: 5400,
    });
    expect(events).toEqual(['vod_history:add', 'vod_history:update']);
  });

  it('reads the progress of more movies than one statement may bind', async () => {
    const { access, file } = await openAccess();
    file.exec(`
      WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 33000)
      INSERT INTO vod_history (media_id, media_type, source_id, title, watched_at, progress_seconds, total_duration)
        SELECT 'm' || i, 'movie', 'src', 'T', i, i, 3000 FROM n;
    `);
    const ids = Array.from({ length: 33_000 }, (_, i) => `m${i + 1}`);
    const movies = await access.getBulkMovieProgress(ids);
    expect(Object.keys(movies)).toHaveLength(33_000);
    expect(movies.m33000).toEqual({ progress_seconds: 33000, total_duration: 3000, watched_at: 33000 });
    await expect(access.getBulkMovieProgress([])).resolves.toEqual({});
  }, 60_000);

  it('answers episode progress by id, with completion as a flag', async () => {
    const { access, file } = await openAccess();
    file.exec(SERIES);
    await access.recordEpisodeWatch('e1', 's', 'src', 1, 1, 'One', 2400, 2400);
    const progress = await access.getBulkEpisodeProgress(['e1', 'e4', 'missing']);
    expect(progress).toEqual({
      e1: { progress_seconds: 2400, total_duration: 2400, completed: true, watched_at: Date.UTC(2024, 4, 1, 18) },
      e4: { progress_seconds: 600, total_duration: 2400, completed: false, watched_at: 5 },
    });
  });

  it('removes a series with its episode progress', async () => {
    const { access, file } = await openAccess();
    file.exec(SERIES);
    await access.removeFromRecentlyWatched('s', 'series');
    expect(countOf(file, 'vod_history') + countOf(file, 'episode_history')).toBe(0);
  });
});
