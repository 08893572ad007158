// @vitest-environment node
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { serve } from '../../../../tests/fakes/serve.mjs';
import { applyJellyfinIds, fetchJellyfinIds, parseJellyfinProviderIds } from '../../player/jellyfinIds.js';
import { chooseSubtitle, deliveryUrl, episodeStreamUrl, fetchPlaybackInfo, matchStream } from './jellyfin.js';

// A loopback Jellyfin answering item and playback-info requests for one token.
const requests = [];
const fake = {
  handle({ path, headers }) {
    requests.push(path);
    if (headers['x-emby-token'] !== 'key-1') return { status: 401, headers: {}, body: '' };
    const json = (body) => ({ status: 200, headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
    if (path === '/Items/ep2') return json({ ProviderIds: { Imdb: 'tt1234567', Tmdb: '99' }, ProductionYear: 2019 });
    if (path === '/Items/ep2/PlaybackInfo') {
      return json({
        MediaSources: [{
          Id: 'ms-2',
          MediaStreams: [
            { Type: 'Audio', Index: 1, Language: 'eng', DisplayTitle: 'English' },
            { Type: 'Subtitle', Index: 3, Language: 'ger', DisplayTitle: 'Deutsch', DeliveryUrl: '/Videos/ep2/3/Subtitles.vtt' },
            { Type: 'Subtitle', Index: 4, Language: 'eng', DisplayTitle: 'English (SDH)', DeliveryUrl: 'http://elsewhere.invalid/s.vtt' },
          ],
        }],
      });
    }
    return { status: 404, headers: {}, body: '' };
  },
};
let server;
beforeAll(async () => { server = await serve(fake); });
afterAll(() => server.close());

describe('the next Jellyfin episode', () => {
  it('adds the API key to subtitle URLs on the server\'s own origin only', async () => {
    const info = await fetchPlaybackInfo({ server: `${server.url}/`, apiKey: 'key-1', itemId: 'ep2' });
    expect(info.mediaSourceId).toBe('ms-2');
    expect(info.subtitles.map((stream) => stream.DeliveryUrl)).toEqual([
      `${server.url}/Videos/ep2/3/Subtitles.vtt?api_key=key-1`,
      'http://elsewhere.invalid/s.vtt',
    ]);
    expect(deliveryUrl(server.url, '/s.vtt?api_key=old', 'key-1')).toBe(`${server.url}/s.vtt?api_key=old`);
  });

  it('builds the stream URL with the resume position', () => {
    expect(episodeStreamUrl({ server: 'http://127.0.0.1:8096/', itemId: 'ep2', mediaSourceId: 'ms-2', apiKey: 'k', startTicks: 120e7 }))
      .toBe('http://127.0.0.1:8096/Videos/ep2/stream?Static=true&mediaSourceId=ms-2&api_key=k&startTimeTicks=1200000000');
  });

  it.each([
    ['same language and title', { Language: 'eng', DisplayTitle: 'English (SDH)' }, 4],
    ['title without brackets', { Language: 'fre', DisplayTitle: 'English' }, 4],
    ['language prefix', { Language: 'de', DisplayTitle: 'Forced' }, 3],
    ['nothing alike', { Language: 'jpn', DisplayTitle: 'Japanese' }, null],
  ])('matches the current subtitle by %s', (_, current, index) => {
    const streams = [
      { Index: 3, Language: 'ger', DisplayTitle: 'Deutsch' },
      { Index: 4, Language: 'eng', DisplayTitle: 'English (SDH)' },
    ];
    expect(matchStream(streams, current)?.Index ?? null).toBe(index);
  });

  it('keeps a saved choice, keeps subtitles off, else falls back to the default stream', () => {
    const streams = [{ Index: 3, Language: 'ger', IsDefault: true }, { Index: 4, Language: 'eng' }];
    expect(chooseSubtitle(streams, { savedIndex: 4, currentIndex: -1 })).toBe(4);
    expect(chooseSubtitle(streams, { currentIndex: -1, current: { Language: 'eng' } })).toBe(-1);
    expect(chooseSubtitle(streams, { currentIndex: 2, current: { Language: 'jpn' } })).toBe(3);
  });
});

describe('Jellyfin ids', () => {
  it.each([
    [{ Imdb: ' tt1234567 ', Tmdb: '42' }, 2001, { imdbId: 'tt1234567', tmdbId: 42, year: 2001 }],
    [{ imdb: 'tt123', tmdb: '-4' }, 0, { imdbId: null, tmdbId: null, year: null }],
    [{ Tmdb: '12a' }, '1999', { imdbId: null, tmdbId: null, year: 1999 }],
  ])('parses %j and year %j', (ids, year, expected) => {
    expect(parseJellyfinProviderIds(ids, year)).toEqual(expected);
  });

  it('asks the server once per item and caches the answer', async () => {
    requests.length = 0;
    const first = await fetchJellyfinIds(`${server.url}//`, 'key-1', 'ep2');
    const second = await fetchJellyfinIds(server.url, 'key-1', 'ep2');
    expect(first).toEqual({ imdbId: 'tt1234567', tmdbId: 99, year: 2019 });
    expect(second).toEqual(first);
    expect(requests).toEqual(['/Items/ep2']);
    expect(await fetchJellyfinIds(server.url, 'wrong', 'ep9')).toBeNull();
  });

  it('patches only the item the ids were looked up for', () => {
    let playing = { source_id: 'jellyfin', jellyfinItemId: 'other', jellyfinSeriesId: 'series-b' };
    const patch = (change, accepts) => { if (accepts(playing)) playing = { ...playing, ...change }; };
    applyJellyfinIds(patch, 'ep2', 'series-a', { imdbId: 'tt1234567', tmdbId: 99, year: 2019 });
    expect(playing.imdbId).toBeUndefined();
    applyJellyfinIds(patch, 'ep2', 'series-b', { imdbId: 'tt1234567', tmdbId: 99, year: 2019 });
    expect(playing).toMatchObject({ imdbId: 'tt1234567', tmdbId: 99, year: '2019' });
  });
});
