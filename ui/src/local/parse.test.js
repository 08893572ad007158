import { describe, expect, it } from 'vitest';
import cases from '../../../tests/fixtures/local/filenames.json';
import { episodeLabel, extractEpisodeNumber, isVideoFile, parseFilename, parseForFolder } from './parse.js';

describe('file name parsing', () => {
  it.each(cases.parseFilename)('parseFilename(%j)', (name, expected) => {
    expect(parseFilename(name)).toEqual(expected);
  });

  it.each(cases.extractEpisodeNumber)('extractEpisodeNumber(%j)', (name, expected) => {
    expect(extractEpisodeNumber(name)).toEqual(expected);
  });

  it.each(cases.showFolder)('in the show folder %j, %j', (folder, path, expected) => {
    const parsed = parseForFolder({ path, filename: path.split('/').pop() }, 'show', folder);
    expect(parsed).toMatchObject(expected);
  });

  it.each(cases.movieFolder)('in the movie folder %j, %j', (folder, path, expected) => {
    const parsed = parseForFolder({ path, filename: path.split('/').pop() }, 'movie', folder);
    expect(parsed).toMatchObject({ ...expected, type: 'movie', season: null, episode: null });
  });

  it('a mixed folder reads only the file name', () => {
    expect(parseForFolder({ path: '/m/Heat (1995)/movie.mkv', filename: 'movie.mkv' }, 'mixed', '/m').title).toBe('movie');
  });

  it('knows video files and labels episodes', () => {
    expect(['a.MKV', 'b.m2ts', 'ts'].map(isVideoFile)).toEqual([true, true, true]);
    expect(['a.mkv.part', 'a.srt', 'a'].map(isVideoFile)).toEqual([false, false, false]);
    expect(episodeLabel({ type: 'show', season: 1, episode: 5 })).toBe('S01E05');
    expect(episodeLabel({ type: 'show', season: 1, episode: 123 })).toBe('S01E123');
    expect(episodeLabel({ type: 'show', season: 1, episode: null })).toBeNull();
    expect(episodeLabel({ type: 'movie', season: 1, episode: 2 })).toBeNull();
  });
});
