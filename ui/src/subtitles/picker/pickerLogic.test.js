import { describe, expect, it, vi } from 'vitest';
import {
  CACHE_MS, autoSearchSubSource, cacheKey, cleanTitle, createSearchCache, downloadedFilePath, loadSubtitleFile, resultEpisodes, trackLanguage,
} from './pickerLogic.js';

describe('title cleaning', () => {
  it.each([
    ['EN - The Long Night (2019) [x264]', 'The Long Night'],
    ['DE/AT - Der Film - 2020', 'Der Film'],
    ['The Long Night 2019', 'The Long Night'],
    ['The Long Night - 1080p', 'The Long Night'],
    ['  Heat  4K  ', 'Heat'],
    ['Alien (Director\'s Cut) [2160p]', 'Alien'],
  ])('%s -> %s', (raw, clean) => expect(cleanTitle(raw)).toBe(clean));
});

describe('the search cache', () => {
  it('answers the same key for five minutes only', () => {
    let now = 1_000;
    const cache = createSearchCache(() => now);
    const key = cacheKey('Film (2020)', 2020, 1, 'en');
    cache.write(key, { view: 'subtitles', subtitles: [1] });
    now += CACHE_MS - 1;
    expect(cache.read(key)?.subtitles).toEqual([1]);
    expect(cache.read(cacheKey('Film', 2020, 1, 'de'))).toBeNull();
    now += 1;
    expect(cache.read(key)).toBeNull();
  });
});

describe('downloaded file names', () => {
  it.each([
    ['an OpenSubtitles release in pt-BR', 'opensubtitles', { release: 'Some.Movie', language: 'pt-BR', id: 77, fileName: 'x.srt' },
      '/data/subtitles/opensubtitles__SomeMovie__ptBR__77.srt'],
    ['a .vtt file', 'opensubtitles', { release: 'A B', language: 'en', id: 1, fileName: 'A.VTT' }, '/data/subtitles/opensubtitles__A_B__en__1.vtt'],
    ['a provider id that tries to climb out', 'subsource', { release: '', fileName: '../../x.srt', language: 'en', id: '../../etc' },
      '/data/subtitles/subsource__unknown__x__en__etc.srt'],
    ['a long release', 'opensubtitles', { release: 'r'.repeat(60), language: 'english-language', id: 5 },
      `/data/subtitles/opensubtitles__${'r'.repeat(40)}__englishlan__5.srt`],
  ])('names %s', (_name, provider, fields, path) => {
    expect(downloadedFilePath('/data/subtitles', provider, fields)).toEqual({ ok: true, value: path });
  });
});

describe('track languages', () => {
  it.each([
    [{ external: true, 'external-filename': '/d/subtitles/opensubtitles__Rel__de__4.srt' }, 'de'],
    [{ external: true, 'external-filename': '/d/subtitles/subsource__Rel__file__French__9.srt' }, 'fr'],
    [{ external: true, 'external-filename': '/tmp/kemra-jellyfin-subs/a.srt', lang: '' }, 'es'],
    [{ external: false, lang: 'ger' }, 'ge'],
    [{ lang: 'English' }, 'en'],
  ])('%o is %s', (track, code) => {
    expect(trackLanguage(track, [{ isExternal: true, lang: 'es' }])).toBe(code);
  });
});

describe('loading a file into the player', () => {
  it('selects the track whose file name is exactly the path, waiting for the player to list it', async () => {
    const path = '/d/subtitles/Film.srt';
    const lists = [[], [{ id: 3, type: 'sub', external: true, 'external-filename': '/d/subtitles/film.srt' }],
      [{ id: 4, type: 'sub', external: true, 'external-filename': path }]];
    const bridge = { addSubtitleFile: vi.fn(async () => {}), getTrackList: vi.fn(async () => lists.shift() ?? []), setSubtitleTrack: vi.fn(async () => {}) };
    const sleep = vi.fn(async () => {});
    expect(await loadSubtitleFile(bridge, path, { sleep })).toBe(4);
    expect(bridge.setSubtitleTrack).toHaveBeenCalledWith(4, { userInitiated: true });
    expect(sleep.mock.calls).toEqual([[150], [150]]);
  });

  it('gives up after ten reads and leaves the file loaded but unselected', async () => {
    const bridge = { addSubtitleFile: vi.fn(async () => {}), getTrackList: vi.fn(async () => []), setSubtitleTrack: vi.fn() };
    expect(await loadSubtitleFile(bridge, '/x.srt', { sleep: async () => {} })).toBeNull();
    expect(bridge.getTrackList).toHaveBeenCalledTimes(10);
    expect(bridge.setSubtitleTrack).not.toHaveBeenCalled();
  });
});

describe('the automatic SubSource search', () => {
  it('searches again by text when SubSource does not know the IMDb id', async () => {
    const client = {
      subsourceSearchTitles: vi.fn(async (...args) => (args[5] ? { success: true, movies: [] }
        : { success: true, movies: [{ movieId: 8, title: 'Film', type: 'movie' }] })),
      subsourceListSubtitles: vi.fn(async () => ({ success: true, subtitles: [{ subtitleId: 1 }] })),
    };
    const result = await autoSearchSubSource(client, { key: 'k', title: 'Film (2020)', year: 2020, imdbId: '1234567', language: 'english' });
    expect(client.subsourceSearchTitles.mock.calls).toEqual([
      ['k', 'Film', '2020', 'all', undefined, 'tt1234567'],
      ['k', 'Film', '2020', 'all', undefined],
    ]);
    expect(client.subsourceListSubtitles).toHaveBeenCalledWith('k', 8, 'english');
    expect(result).toMatchObject({ view: 'subtitles', chosen: { movieId: 8 } });
  });
});

describe('result episodes', () => {
  it('reads each result\'s episode from its number, else its release name', () => {
    const rows = [{ episodeNumber: 3 }, { release: 'Show.S01E02.WEB' }, { releaseInfo: ['Show.s1e2.720p'] }, { release: 'Show.Complete' }];
    expect(resultEpisodes(rows)).toEqual([2, 3]);
  });
});
