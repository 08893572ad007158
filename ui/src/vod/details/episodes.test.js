import { describe, expect, it, vi } from 'vitest';
import { playEpisode } from '../browser/playback.js';
import {
  episodeProgressMap, groupSeasons, seasonDownloadPlan, seasonToShow, seriesDownloadBase, showsProgressBar,
} from './episodes.js';

const SERIES = { series_id: 'x_9', source_id: 'x', name: 'Show: A/B', cover: 'http://img.example/9.jpg' };
const episode = (season, number, extra = {}) => ({
  id: `e${season}${number}`, season_num: season, episode_num: number, direct_url: `http://127.0.0.1:9/${season}${number}.mp4`, ...extra,
});

describe('series episodes', () => {
  it('groups by season in episode order and falls back to the first season with episodes', () => {
    const { seasons, seasonNumbers } = groupSeasons([episode(2, 3), episode(2, 1), episode(3, 1)]);
    expect(seasonNumbers).toEqual([2, 3]);
    expect(seasons[2].map((row) => row.episode_num)).toEqual([1, 3]);
    expect([seasonToShow(3, seasonNumbers, seasons), seasonToShow(1, seasonNumbers, seasons)]).toEqual([3, 2]);
  });

  it('an episode at 96 % without the flag starts at 0 and its card still shows 96 %', async () => {
    const stored = { episode_id: 'e11', progress_seconds: 2592, total_duration: 2700, completed: 0 };
    const progress = episodeProgressMap([stored]).e11;
    expect(progress).toMatchObject({ percent: 96, completed: false });
    expect(showsProgressBar(progress)).toBe(true);

    const access = { recordVodWatch: vi.fn(async () => {}), recordEpisodeWatch: vi.fn(async () => {}) };
    const play = vi.fn(async () => true);
    await playEpisode(SERIES, episode(1, 1, { duration: 45 }), stored, { access, play, extras: { plot: 'From the guide.' } });
    // resume 0, length in seconds
    expect(access.recordEpisodeWatch.mock.calls[0].slice(6)).toEqual([0, 2700]);
    expect(play.mock.calls[0][0]).toMatchObject({ plot: 'From the guide.', mediaId: 'x_9_ep_e11', seasonNum: 1, episodeNum: 1 });
  });
});

describe('season downloads', () => {
  it.each([
    ['/home/u/Downloads', true, '/home/u/Downloads/Series'],
    ['/home/u/series/', true, '/home/u/series'],
    ['C:\\Media\\SERIES', true, 'C:\\Media\\SERIES'],
    ['/home/u/Downloads', false, '/home/u/Downloads'],
  ])('base of %j (separate folders %s) is %j', (path, separate, base) => {
    expect(seriesDownloadBase(path, separate)).toBe(base);
  });

  it('"Show: A/B" season 2 goes to "Show_ A_B/Season 2", skipping episodes without an address', () => {
    const plan = seasonDownloadPlan({
      base: '/d/Series', seriesTitle: 'Show: A/B', episodes: [episode(2, 1), episode(2, 2, { direct_url: '' })],
      extension: () => 'ts',
    });
    expect(plan).toEqual({ ok: true, value: [{ episode: episode(2, 1), path: '/d/Series/Show_ A_B/Season 2/Show_ A_B - S2E1.ts' }] });
  });

  it('keeps every path inside the base: a ".." title is refused, flat files stay in the base', () => {
    expect(seasonDownloadPlan({ base: '/d/Series', seriesTitle: '..', episodes: [episode(1, 1)] }).ok).toBe(false);
    const flat = seasonDownloadPlan({ base: '/d/Series', seriesTitle: '../../etc', episodes: [episode(1, 1)], organise: false });
    expect(flat.value[0].path).toBe('/d/Series/_.._etc - S1E1.mp4');
  });
});

describe('queueing a season', () => {
  it('resolves each episode, skips the failing one, picks ts for HLS and asks for a folder only without a path', async () => {
    const { queueSeasonDownload } = await import('./seasonDownload.js');
    const resolve = vi.fn(async (_source, url) => {
      if (url.endsWith('22.mp4')) throw new Error('refused');
      return { url: url.endsWith('21.mp4') ? 'http://h/live.m3u8' : url, userAgent: 'UA' };
    });
    const startDownload = vi.fn(async () => {});
    const pickFolder = vi.fn(async () => '/picked');
    const episodes = [episode(2, 1), episode(2, 2), episode(2, 3, { duration: 40 })];
    const answer = await queueSeasonDownload({ series: SERIES, episodes, organise: true, pickTitle: 'Pick' },
      { startDownload, resolve, pickFolder, settings: { downloadsPath: '', separateDownloadFolders: true } });
    expect(answer).toEqual({ ok: true, value: 2 });
    expect(pickFolder).toHaveBeenCalledWith('Pick');
    expect(startDownload.mock.calls.map(([job]) => [job.savePath, job.durationSecs])).toEqual([
      ['/picked/Show_ A_B/Season 2/Show_ A_B - S2E1.ts', undefined],
      ['/picked/Show_ A_B/Season 2/Show_ A_B - S2E3.mp4', 2400],
    ]);
  });
});
