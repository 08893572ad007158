import { describe, expect, it } from 'vitest';
import { findMediaSegment } from './media.js';
import { createSession } from './session.js';
import { fakePage, ITEM_A, ITEM_B, SERVER } from './testPage.js';

function session(options) {
  const page = fakePage(options);
  return { ...page, s: createSession({ win: page.win, now: page.now }) };
}
const media = (currentTime = 0) => ({ currentTime, getAttribute: () => null, closest: () => null });
const params = (url) => Object.fromEntries(new URL(url).searchParams);
const sources = (extra = {}) => ({ MediaSources: [{ Id: 'src-1', ...extra }] });

describe('findMediaSegment', () => {
  it.each([
    [`/Videos/${ITEM_A}/stream`, { type: 'Videos', itemId: ITEM_A }],
    ['/media/Videos/proxy/Videos/aaaa-bbbb-cccc/stream?x=/Videos/ffffffff', { type: 'Videos', itemId: 'aaaabbbbcccc' }],
    ['/audio/0123abcd/universal', { type: 'Audio', itemId: '0123abcd' }],
    ['/Videos/short/stream', null],
    ['/Items/0123456789/Images', null],
  ])('%s', (url, expected) => {
    expect(findMediaSegment(url)).toEqual(expected);
  });
});

describe('buildPlayableUrl', () => {
  it('rewrites an on-demand master playlist into the static stream', () => {
    const { s } = session({ token: '' });
    const playlist = `${SERVER}/Videos/${ITEM_A}/master.m3u8?VideoCodec=h264&AudioStreamIndex=2&h264-level=41&api_key=given&MediaSourceId=ms9`;
    const { url, positionTicks } = s.buildPlayableUrl(playlist, media());
    expect(url.startsWith(`${SERVER}/Videos/${ITEM_A}/stream?`)).toBe(true);
    expect(params(url)).toEqual({ AudioStreamIndex: '2', api_key: 'given', Static: 'true', mediaSourceId: 'ms9' });
    expect(positionTicks).toBeNull();
  });

  it.each([
    ['the element time 754.2 s', `/Videos/${ITEM_A}/stream?static=true`, 754.2, '7542000000'],
    ['a start already in the URL, whatever the time', `/Videos/${ITEM_A}/stream?startTimeTicks=5`, 99, '5'],
    ['a #t= fragment', `/Videos/${ITEM_A}/stream#t=10`, 99, '100000000'],
  ])('start ticks from %s', (_name, path, time, ticks) => {
    const { s } = session();
    const { url, positionTicks } = s.buildPlayableUrl(`${SERVER}${path}`, media(time));
    expect(params(url).startTimeTicks).toBe(ticks);
    expect(positionTicks).toBe(Number(ticks));
    expect(params(url).api_key).toBe('tok');
    expect(url).not.toContain('#');
  });

  it('hands a live playlist over as it is, with token and start', () => {
    const { s } = session();
    s.rememberPlaybackInfo(sources({ IsInfiniteStream: true }), `${SERVER}/Items/${ITEM_A}/PlaybackInfo`);
    const { url } = s.buildPlayableUrl(`${SERVER}/Videos/${ITEM_A}/master.m3u8?VideoCodec=h264`, media(2));
    expect(url).toBe(`${SERVER}/Videos/${ITEM_A}/master.m3u8?VideoCodec=h264&startTimeTicks=20000000&api_key=tok`);
  });

  it.each([
    ['a 10 s old capture replaces the blob', 10_000, `/Videos/${ITEM_A}/stream?AudioStreamIndex=3&Static=true`],
    ['a 31 s old capture gives way to the PlaybackInfo source', 31_000, `/Videos/${ITEM_A}/stream?Static=true&mediaSourceId=src-1&api_key=tok`],
  ])('blob source: %s', (_name, age, expected) => {
    const { s, clock } = session();
    s.state.hint = { itemId: ITEM_A, at: clock.now };
    s.rememberPlaybackInfo(sources(), `${SERVER}/Items/${ITEM_A}/PlaybackInfo`);
    s.captureHls(`/Videos/${ITEM_A}/master.m3u8?AudioStreamIndex=3&VideoCodec=h264`);
    clock.now += age;
    const { url } = s.buildPlayableUrl(`blob:${SERVER}/1234`, media());
    expect(url.startsWith(`${SERVER}${expected}`)).toBe(true);
  });

  it('never uses the PlaybackInfo of item A for item B', () => {
    const { s } = session();
    s.rememberPlaybackInfo(sources({ IsInfiniteStream: true }), `${SERVER}/Items/${ITEM_A}/PlaybackInfo`);
    expect(s.playbackInfoFor(ITEM_B)).toBeNull();
    const { url } = s.buildPlayableUrl(`${SERVER}/Videos/${ITEM_B}/master.m3u8`, media());
    expect(url.startsWith(`${SERVER}/Videos/${ITEM_B}/stream?`)).toBe(true);
  });

  it('ignores a playlist captured from another host and gives it no token', () => {
    const { s } = session();
    s.captureHls(`http://cdn.elsewhere.test/Videos/${ITEM_A}/master.m3u8`);
    expect(s.state.hls).toBeNull();
    s.captureHls(`/Videos/${ITEM_A}/master.m3u8`);
    expect(s.state.hls.url).toBe(`${SERVER}/Videos/${ITEM_A}/master.m3u8`);
    const foreign = s.buildPlayableUrl(`http://cdn.elsewhere.test/Videos/${ITEM_B}/stream.mkv`, media());
    expect(foreign.url).not.toContain('api_key');
  });
});

describe('isJellyfinStreamUrl', () => {
  it.each([
    [`${SERVER}/Videos/${ITEM_A}/stream`, true],
    [`${SERVER}/Audio/${ITEM_A}/universal`, true],
    ['http://trailers.test/Videos/x/stream', false],
    [`${SERVER}/web/index.html`, false],
    ['data:video/mp4;base64,AAAA', false],
    [`blob:${SERVER}/1234`, false],
    ['', false],
  ])('%s → %s', (url, expected) => {
    expect(session().s.isJellyfinStreamUrl(url)).toBe(expected);
  });

  it('takes a blob of the server while a session is recent', () => {
    const { s, clock } = session();
    s.captureHls(`/Videos/${ITEM_A}/master.m3u8`);
    expect(s.isJellyfinStreamUrl(`blob:${SERVER}/1`)).toBe(true);
    expect(s.isJellyfinStreamUrl('blob:http://other.test/1')).toBe(false);
    clock.now += 30_000;
    expect(s.isJellyfinStreamUrl(`blob:${SERVER}/1`)).toBe(false);
  });
});

describe('keepers', () => {
  it('keep item facts, chapters and at most 150 episodes under both id forms', () => {
    const { s } = session();
    s.rememberItemDto({ Id: 'aaaa-bbbb', Name: 'Pilot', SeriesId: 'ss-1', Chapters: [{ StartPositionTicks: 0, Name: 'Intro' }] });
    expect(s.state.facts.get('aaaabbbb')).toMatchObject({ name: 'Pilot', seriesId: 'ss1' });
    expect(s.state.chapters.get('aaaa-bbbb')).toHaveLength(1);
    const items = Array.from({ length: 160 }, (_, i) => ({ Id: `e-${i}`, SeriesId: 'ss-1', IndexNumber: i + 1 }));
    s.rememberSeriesEpisodes({ Items: items });
    expect(s.state.episodes.get('ss1')).toHaveLength(150);
    expect(s.state.episodes.get('ss-1')[0]).toMatchObject({ id: 'e0', rawId: 'e-0', indexNumber: 1, positionTicks: 0, name: '' });
  });
});
