// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { continueWatching, episodeOfVideo, progressCard, resumePoint, watchHistory } from './watching.js';

const item = (id, extra = {}) => ({
  _id: id, type: 'movie', name: id, removed: false, temp: false, _mtime: '2024-05-01T10:00:00Z',
  state: { timeOffset: 600_000, duration: 6_000_000 }, ...extra,
});
const SHOW_VIDEOS = [
  { id: 'tt9:1:1', season: 1, episode: 1 }, { id: 'tt9:1:2', season: 1, episode: 2 },
  { id: 'tt9:1:3', season: 1, episode: 3 }, { id: 'tt9:2:1', season: 2, episode: 1 },
];
const videosOf = (id) => (id === 'tt9' ? SHOW_VIDEOS : null);

describe('continue watching from the account', () => {
  it('keeps started titles that are present or temporary, never the program\'s own, newest first', () => {
    const items = [
      item('tt1', { _mtime: '2024-05-01T10:00:00Z' }),
      item('iptv:channel-7', { _mtime: '2024-05-09T10:00:00Z' }),
      item('tt2', { removed: true, temp: true, _mtime: '2024-05-03T10:00:00Z' }),
      item('tt3', { removed: true }),
      item('tt4', { type: 'other' }),
      item('tt5', { state: { timeOffset: 0, duration: 100 } }),
    ];
    const history = [{ metaId: 'iptv:channel-8', type: 'movie', name: 'Own', progressFraction: 0.5 }];
    expect(continueWatching({ useAccount: true, items, history, videosOf }).map((entry) => entry.id)).toEqual(['tt2', 'tt1']);
    expect(continueWatching({ useAccount: false, items, history, videosOf })).toEqual([]);
  });

  it('offers the next episode of an episode watched to 95 %', () => {
    const show = item('tt9', { type: 'series', state: { video_id: 'tt9:1:2', timeOffset: 2_850_000, duration: 3_000_000 } });
    const [entry] = continueWatching({ useAccount: true, items: [show], videosOf });
    expect(entry).toMatchObject({ season: 1, episode: 2, next: { season: 1, episode: 3, videoId: 'tt9:1:3' } });
    expect(progressCard(entry)).toEqual({ percent: 95, bar: false, next: true, badge: { next: true, season: 1, episode: 3 } });
    expect(resumePoint(entry)).toEqual({ season: 1, videoId: 'tt9:1:3' });
  });

  it.each([
    ['tt9:2:5', {}, { season: 2, episode: 5 }],
    ['kitsu:100:3:4', {}, { season: 3, episode: 4 }],
    ['tt9', { season: 4, episode: 1 }, { season: 4, episode: 1 }],
    ['tt9:x:y', { season: 1, episode: 6 }, { season: 1, episode: 6 }],
  ])('reads the episode of %s', (videoId, state, expected) => {
    expect(episodeOfVideo(videoId, state)).toEqual(expected);
  });

  it.each([
    [0.02, false], [0.03, true], [0.5, true], [0.97, true], [0.98, false],
  ])('draws a bar at %s only strictly between 2 and 98 percent', (fraction, bar) => {
    expect(progressCard({ fraction, season: null, episode: null }).bar).toBe(bar);
  });
});

describe('the history tab', () => {
  it('adds the account\'s watched or started titles the local history lacks', () => {
    const history = [{ metaId: 'tt1', type: 'movie', name: 'Local', progressFraction: 0.4, watchedAt: 5 }];
    const items = [
      item('tt1'),
      item('tt2', { state: { flaggedWatched: 1, timeOffset: 0 } }),
      item('tt3', { state: { timeOffset: 0 } }),
      item('tt4', { removed: true }),
    ];
    expect(watchHistory({ useAccount: true, items, history, videosOf }).map((entry) => [entry.id, entry.name]))
      .toEqual([['tt1', 'Local'], ['tt2', 'tt2']]);
  });
});
