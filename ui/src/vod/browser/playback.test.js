import { describe, expect, it, vi } from 'vitest';
import { openAccess, rows } from '../../library/access/testing.js';
import { episodeSeconds, loadRecentSeries } from './watching.js';
import { playMovie, playSeries } from './playback.js';

const SERIES = { series_id: 'x_9', source_id: 'x', name: 'Harbour Watch', cover: 'http://img.example/9.jpg', year: '2002', plot: 'Docks.' };

async function library() {
  const fixture = await openAccess();
  fixture.file.exec(`
    INSERT INTO vodSeries (series_id, source_id, name, cover) VALUES ('x_9', 'x', 'Harbour Watch', 'http://img.example/9.jpg');
    INSERT INTO vodEpisodes (id, series_id, season_num, episode_num, title, direct_url, duration, info) VALUES
      ('x_91', 'x_9', 1, 1, 'The Target', 'http://127.0.0.1:9/91.mp4', 45, NULL),
      ('x_92', 'x_9', 1, 2, '', 'http://127.0.0.1:9/92.mp4', NULL, '{"duration":"00:56:00"}'),
      ('x_93', 'x_9', 2, 1, 'Back', 'http://127.0.0.1:9/93.mp4', NULL, '{"duration":"44"}');
  `);
  return fixture;
}

describe('playing a card', () => {
  it('plays a movie with its request after recording it', async () => {
    const { access, file } = await openAccess();
    const play = vi.fn(async () => true);
    const row = { stream_id: 'x_1', source_id: 'x', name: 'Heat', release_date: '1995-12-15', direct_url: 'http://127.0.0.1:9/1.mp4', backdrop_path: '/b.jpg', tmdb_id: 949 };
    await playMovie(row, { access, play, backdrop: (path) => `https://images.example/w1280${path}` });
    expect(play.mock.calls[0][0]).toMatchObject({
      url: 'http://127.0.0.1:9/1.mp4', title: 'Heat', year: '1995', type: 'movie', source_id: 'x', mediaId: 'x_1',
      backdropUrl: 'https://images.example/w1280/b.jpg', tmdbId: 949,
    });
    expect(rows(file, 'SELECT media_id, media_type, title FROM vod_history')).toEqual([{ media_id: 'x_1', media_type: 'movie', title: 'Heat' }]);
  });

  it.each([
    ['the first episode not watched', [['x_91', 2700, 2700, 1]], null, 'x_92', 0],
    ['the asked one, resumed past 10 s', [['x_93', 200, 2640, 0]], { season: 2, episode: 1 }, 'x_93', 200],
    ['the first one when all are watched', [['x_91', 1, 1, 1], ['x_92', 1, 1, 1], ['x_93', 1, 1, 1]], null, 'x_91', 0],
  ])('plays a series at %s', async (_, watched, at, episodeId, resume) => {
    const { access, file } = await library();
    for (const [id, progress, total, completed] of watched) {
      file.exec(`INSERT INTO episode_history (episode_id, series_id, source_id, season_num, episode_num, watched_at, progress_seconds, total_duration, completed)
        VALUES ('${id}', 'x_9', 'x', 1, 1, 1, ${progress}, ${total}, ${completed})`);
    }
    const play = vi.fn(async () => true);
    await playSeries(SERIES, at, { access, play });
    const request = play.mock.calls[0][0];
    expect([request.episodeId, request.mediaId, request.type]).toEqual([episodeId, `x_9_ep_${episodeId}`, 'series']);
    expect(rows(file, `SELECT progress_seconds FROM episode_history WHERE episode_id = '${episodeId}'`)).toEqual([{ progress_seconds: resume }]);
  });

  it('keeps the episode history in seconds: a 200 s start of a 45 minute episode is not a finished one', async () => {
    const { access, file } = await library();
    file.exec(`INSERT INTO episode_history (episode_id, series_id, source_id, season_num, episode_num, watched_at, progress_seconds, total_duration, completed)
      VALUES ('x_91', 'x_9', 'x', 1, 1, 1, 200, 0, 0)`);
    await playSeries(SERIES, { season: 1, episode: 1 }, { access, play: async () => true });
    expect(rows(file, "SELECT total_duration, completed FROM episode_history WHERE episode_id = 'x_91'")).toEqual([{ total_duration: 2700, completed: 0 }]);
    expect(rows(file, "SELECT season_num, episode_num FROM vod_history WHERE media_id = 'x_9'")).toEqual([{ season_num: 1, episode_num: 1 }]);
  });

  it('loads the episodes from the provider when none are stored, and answers false without any', async () => {
    const { access } = await openAccess();
    const loadEpisodes = vi.fn(async () => 0);
    const play = vi.fn();
    expect(await playSeries(SERIES, null, { access, play, loadEpisodes })).toBe(false);
    expect([loadEpisodes.mock.calls.length, play.mock.calls.length]).toEqual([1, 0]);
  });

  it.each([
    [{ duration: 45 }, 2700],
    [{ info: '{"duration":"00:56:00"}' }, 3360],
    [{ info: { duration_secs: 596 } }, 596],
    [{ info: { duration: '44' } }, 2640],
    [{}, 0],
  ])('an episode %j lasts %i s', (episode, seconds) => {
    expect(episodeSeconds(episode)).toBe(seconds);
  });
});

describe('recently watched series', () => {
  it('stand at their current episode with its progress, and drop disabled sources', async () => {
    const { access, db, file } = await library();
    file.exec(`
      INSERT INTO vodSeries (series_id, source_id, name) VALUES ('y_1', 'y', 'Switched off');
      INSERT INTO vod_history (media_id, media_type, source_id, title, watched_at) VALUES
        ('x_9', 'series', 'x', 'Harbour Watch', 20), ('y_1', 'series', 'y', 'Switched off', 10);
      INSERT INTO episode_history (episode_id, series_id, source_id, season_num, episode_num, watched_at, progress_seconds, total_duration, completed)
        VALUES ('x_91', 'X_9', 'x', 1, 1, 5, 2700, 2700, 1), ('x_92', 'x_9', 'x', 1, 2, 6, 1680, 3360, 0);
    `);
    const cards = await loadRecentSeries({ db, access, enabledSources: new Set(['x']) });
    expect(cards.map((card) => [card.series_id, card._episode, card._percent])).toEqual([['x_9', { season: 1, episode: 2 }, 50]]);
  });
});
