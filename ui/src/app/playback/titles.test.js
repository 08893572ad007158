// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { cleanEpisodeTitle, episodeLabel, nowPlayingTitles } from './titles.js';

describe('episode titles', () => {
  it.each([
    ['Show - S01E02 - The Pilot', 'Show', 2, 'The Pilot'],
    ['S01E02 - The Pilot', 'Show', 2, 'The Pilot'],
    ['1x02: The Pilot', 'Show', 2, 'The Pilot'],
    ['Show · Part One · S1 E3', 'Show', 3, 'Part One'],
    ['Show - S01E02', 'Show', 2, 'Episode 2'],
    ['02 - 03', 'Show', 7, 'Episode 7'],
    ['', 'Show', undefined, 'Episode 1'],
    ['Before - After', 'Show', 1, 'Before - After'],
  ])('%j of %j -> %j', (title, series, episode, expected) => {
    expect(cleanEpisodeTitle(title, series, episode)).toBe(expected);
  });

  it('labels the now-playing record and bar', () => {
    expect(episodeLabel({ seasonNum: 1, episodeNum: 2, episodeTitle: 'S01E02 - The Pilot', seriesName: 'Show' })).toBe('S01E02 - The Pilot');
    expect(episodeLabel({ seasonNum: 1, episodeNum: 2, episodeTitle: 'Episode 2' })).toBe('S01E02');
    expect(episodeLabel({})).toBe('Series');
    expect(nowPlayingTitles({ type: 'movie', title: 'Film', year: 2020 })).toEqual({ title: 'Film', subtitle: 'Film · 2020' });
    expect(nowPlayingTitles({ type: 'series', seriesName: 'Show', seasonNum: 2, episodeNum: 5, episodeTitle: 'Show - Finale' }))
      .toEqual({ title: 'Finale', subtitle: 'Show · S2 · E5' });
  });
});
