import { describe, expect, it, vi } from 'vitest';
import { downloadItem, episodeDownloadTitle, startJob } from './download.js';

describe('handing items to the downloads list', () => {
  it('starts an item with its resolved address and the list\'s own naming, and nothing when it cannot be resolved', async () => {
    const start = vi.fn(async () => {});
    const resolve = vi.fn(async (source, stored) => (stored === 'bad' ? Promise.reject(new Error('portal')) : { url: `http://h/${stored}.m3u8`, userAgent: 'UA' }));
    const item = { title: 'Film', sourceId: 's1', storedUrl: 'ref', durationSecs: 5400, poster: '', category: 'Movies' };
    expect(await downloadItem(item, { resolve, start })).toBe(true);
    expect(await downloadItem({ ...item, storedUrl: 'bad' }, { resolve, start })).toBe(false);
    expect(start.mock.calls).toEqual([
      ['Film', 'http://h/ref.m3u8', 'UA', 5400, undefined, undefined, 's1', 'ref', undefined, 'Movies'],
    ]);
    startJob({ title: 'S - S1E1', url: 'u', savePath: '/d/S - S1E1.mp4', storedUrl: 'e1', sourceId: 's1', extractSubtitles: true, category: 'Series' }, start);
    expect(start.mock.calls[1]).toEqual(['S - S1E1', 'u', undefined, undefined, '/d/S - S1E1.mp4', undefined, 's1', 'e1', true, 'Series']);
  });

  it.each([
    [{ season_num: '2', episode_num: 5, title: 'Pilot' }, 'Show - S2E5 - Pilot'],
    [{ season_num: 1, episode_num: 1, title: 'Show' }, 'Show - S1E1'],
    [{ season_num: null, episode_num: 3, title: '  ' }, 'Show - S0E3'],
  ])('episode title %o', (episode, expected) => {
    expect(episodeDownloadTitle('Show', episode)).toBe(expected);
  });
});
