// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';
import { playAdjacentProviderEpisode } from './episodes.js';

const episodes = [
  { id: 'e3', season_num: 2, episode_num: 1, direct_url: 'http://127.0.0.1:9/e3.mkv', title: 'Return' },
  { id: 'e1', season_num: 1, episode_num: 1, direct_url: 'http://127.0.0.1:9/e1.mkv' },
  { id: 'e2', season_num: 1, episode_num: 2, direct_url: 'http://127.0.0.1:9/e2.mkv' },
];

function setup(history = {}) {
  const query = vi.fn(async (sql, [value]) => (sql.includes('episode_history') ? [history[value]].filter(Boolean) : episodes));
  const playVod = vi.fn(async () => true);
  return { query, playVod };
}

describe('the next provider episode', () => {
  it('crosses into the next season and starts from the saved position', async () => {
    const { query, playVod } = setup({ e3: { progress_seconds: 300, total_duration: 2400, completed: 0 } });
    const item = { type: 'series', seriesId: 's9', episodeId: 'e2', seasonNum: 1, episodeNum: 2, source_id: 'src' };
    expect(await playAdjacentProviderEpisode({ item, step: 1, query, playVod })).toBe(true);
    expect(playVod.mock.calls[0][0]).toMatchObject({
      url: 'http://127.0.0.1:9/e3.mkv', episodeId: 'e3', seasonNum: 2, episodeNum: 1, mediaId: 's9_ep_e3',
      episodeInfo: 'S2 E1 · Return', startPosition: 300,
    });
  });

  it('starts from 0 when the saved position is only 8 s, and stops at the first episode', async () => {
    const { query, playVod } = setup({ e1: { progress_seconds: 8, total_duration: 2400 } });
    const item = { type: 'series', seriesId: 's9', episodeId: 'e2' };
    await playAdjacentProviderEpisode({ item, step: -1, query, playVod });
    expect(playVod.mock.calls[0][0]).toMatchObject({ episodeId: 'e1', startPosition: 0 });
    expect(await playAdjacentProviderEpisode({ item: { ...item, episodeId: 'e1' }, step: -1, query, playVod })).toBe(false);
  });
});
