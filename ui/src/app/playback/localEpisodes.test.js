import { describe, expect, it, vi } from 'vitest';
import { adjacentLocalEpisode, playAdjacentLocalEpisode } from './localEpisodes.js';

const episodes = [
  { id: 'e1', season: 1, episode: 1 },
  { id: 'e2', season: 1, episode: 2, unavailable: true },
  { id: 'e3', season: 1, episode: 3 },
  { id: 'e4', season: 2, episode: 1 },
];
const groups = [{ kind: 'movie', entry: { id: 'm' } }, { kind: 'show', key: 'office', head: episodes[0], episodes }];

describe('adjacentLocalEpisode', () => {
  it.each([
    ['e1', 1, 'e3'],
    ['e3', -1, 'e1'],
    ['e3', 1, 'e4'],
    ['e4', 1, null],
    ['e1', -1, null],
    ['m', 1, null],
  ])('from %s by %i', (episodeId, step, expected) => {
    expect(adjacentLocalEpisode(groups, { episodeId }, step)?.entry.id ?? null).toBe(expected);
  });
});

describe('playAdjacentLocalEpisode', () => {
  it('plays the next file from where it stopped', async () => {
    const local = {
      ensureLocalLibraryLoaded: vi.fn(async () => {}),
      readLocalLibrary: () => episodes,
      groupLocal: () => groups,
      localEntryToVodPlayInfo: (entry, group) => ({ url: `/tv/${entry.id}.mkv`, seriesId: `local_${group.key}`, episodeId: entry.id }),
    };
    const query = vi.fn(async () => [{ progress_seconds: 300, total_duration: 1800 }]);
    const playVod = vi.fn(async () => true);
    await expect(playAdjacentLocalEpisode({ item: { episodeId: 'e3' }, step: 1, local, query, playVod })).resolves.toBe(true);
    expect(query).toHaveBeenCalledWith(expect.any(String), ['e4']);
    expect(playVod).toHaveBeenCalledWith({ url: '/tv/e4.mkv', seriesId: 'local_office', episodeId: 'e4', startPosition: 300 });
  });
});
