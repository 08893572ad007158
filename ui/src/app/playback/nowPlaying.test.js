// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { nowPlayingRecord } from './nowPlaying.js';

describe('the now-playing record', () => {
  it.each([
    ['a movie with its year', { type: 'movie', title: 'Film', year: 1994, posterUrl: 'http://127.0.0.1/p.jpg' },
      { title: 'Film', subtitle: 'Movie · 1994', posterUrl: 'http://127.0.0.1/p.jpg', positionSec: 61, durationSec: 120 }],
    ['an episode', { type: 'series', title: 'Show', seriesName: 'Show', seasonNum: 1, episodeNum: 2, episodeTitle: 'Show - S01E02 - Pilot', logoUrl: 'l' },
      { title: 'Show', subtitle: 'S01E02 - Pilot', posterUrl: 'l' }],
    ['an item without title', { type: 'movie' }, { title: 'VOD', subtitle: 'Movie' }],
  ])('%s', (_, item, expected) => {
    expect(nowPlayingRecord({ item, channel: { stream_id: 'vod' }, playing: true, position: 61.7, duration: 120 })).toMatchObject(expected);
  });

  it('shows the programme of a live channel with its times, and nothing when nothing plays', () => {
    const program = { title: 'News', start: '2026-01-01T10:00:00Z', end: '2026-01-01T11:00:00Z' };
    expect(nowPlayingRecord({ channel: { name: 'One', stream_icon: 'http://127.0.0.1/logo.png' }, program, playing: false, position: 5, duration: 9 })).toMatchObject({
      title: 'News', subtitle: 'One', paused: true, positionSec: 0, durationSec: 0, startTs: 1767261600, endTs: 1767265200, posterUrl: null,
    });
    expect(nowPlayingRecord({ channel: { name: 'One' }, playing: true })).toMatchObject({ title: 'One', subtitle: 'Live TV' });
    expect(nowPlayingRecord({ channel: null, item: null })).toBeNull();
  });
});
