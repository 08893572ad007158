import { describe, expect, it } from 'vitest';
import {
  archiveSeekArgs, canFavorite, chapterMarks, formatBarTime, isAtLiveEdge, playingStreamReport, previousNextMode,
  programmeBarState, timeshiftSeekTarget, usableTimeshift,
} from './barLogic.js';
import { quickRecordSchedule } from './quickRecord.js';

describe('control bar rules', () => {
  it.each([
    [0, '0:00'], [59.9, '0:59'], [3599, '59:59'], [3600, '1:00:00'], [3725, '1:02:05'],
    [-3, '0:00'], [Number.NaN, '0:00'], [Number.POSITIVE_INFINITY, '0:00'], [undefined, '0:00'],
  ])('shows %s seconds as %s', (seconds, text) => {
    expect(formatBarTime(seconds)).toBe(text);
  });

  it('counts up to 5 s behind as live', () => {
    expect([0, 4, 4.99, 5, 12].map(isAtLiveEdge)).toEqual([true, true, true, false, false]);
  });

  it('uses the time-shift window only when on and more than a second is cached', () => {
    const state = { cacheStart: 0, cacheEnd: 1, timePos: 1, behindLive: 0, cachedDuration: 1 };
    expect(usableTimeshift(true, state)).toBeNull();
    expect(usableTimeshift(false, { ...state, cachedDuration: 30 })).toBeNull();
    expect(usableTimeshift(true, { ...state, cachedDuration: 1.5 })).not.toBeNull();
  });

  it('seeks a time-shift click within the cache and a second before its end', () => {
    const state = { cacheStart: 100, cacheEnd: 160, timePos: 150, behindLive: 10, cachedDuration: 60 };
    expect(timeshiftSeekTarget(state, 1)).toBe(159);
    expect(timeshiftSeekTarget(state, 0)).toBe(100);
    expect(timeshiftSeekTarget(state, 0.5)).toBe(130);
    expect(timeshiftSeekTarget(state, -0.2)).toBe(100);
  });

  it('gives the archive seek minutes since the start (at least 1, rounded up) and the offset', () => {
    const channel = { stream_id: 'c1' };
    const start = Date.UTC(2026, 0, 1, 20, 0, 0);
    const programme = { title: 'News', start, rawStart: '2026-01-01 20:00:00', description: 'Today' };
    expect(archiveSeekArgs(channel, programme, 0.5, start + 10 * 60_000 + 1000))
      .toEqual([channel, 'News', '2026-01-01 20:00:00', 11, 300, 'Today']);
    expect(archiveSeekArgs(channel, { ...programme, rawStart: undefined }, 1, start + 20_000))
      .toEqual([channel, 'News', start, 1, 20, 'Today']);
  });

  it('draws chapter marks only within 0.3..99.7 % of the duration', () => {
    const ticks = (seconds) => seconds * 10_000_000;
    const marks = chapterMarks([
      { Name: 'Intro', StartPositionTicks: 0 },
      { Name: 'Near start', StartPositionTicks: ticks(2) },
      { Name: 'Middle', StartPositionTicks: ticks(500) },
      { Name: '', StartPositionTicks: ticks(997) },
      { Name: 'Credits', StartPositionTicks: ticks(999) },
    ], 1000);
    expect(marks.map((mark) => [mark.name, mark.seconds])).toEqual([['Middle', 500], ['', 997]]);
    expect(chapterMarks(null, 1000)).toEqual([]);
  });

  it.each([
    ['a live channel', { stream_id: '7' }, true],
    ['an on-demand item', { stream_id: 'vod' }, false],
    ['a recording', { stream_id: 'recording_12' }, false],
  ])('offers the favourite star for %s: %s', (_, channel, shown) => {
    expect(canFavorite(channel)).toBe(shown);
  });

  it.each([
    ['live', { isVod: false }, 'channel'],
    ['catch-up', { isVod: false, isCatchup: true }, null],
    ['a movie', { isVod: true, vodInfo: { url: 'u1', type: 'movie' } }, null],
    ['a series episode', { isVod: true, vodInfo: { url: 'u1', type: 'series' } }, 'episode'],
    ['the playlist item', { isVod: true, vodInfo: { url: 'u1', type: 'series' }, playlist: { items: [{ url: 'u0' }, { url: 'u1' }], currentIndex: 1 } }, 'playlist'],
    ['another playlist item', { isVod: true, vodInfo: { url: 'u1', type: 'movie' }, playlist: { items: [{ url: 'u0' }], currentIndex: 0 } }, null],
  ])('moves previous/next for %s by %s', (_, input, mode) => {
    expect(previousNextMode(input)).toBe(mode);
  });

  it('rounds the programme minutes left upward and clamps the percent', () => {
    const start = 1_000_000_000_000;
    const programme = { start, end: start + 60 * 60_000 };
    expect(programmeBarState(programme, start + 30 * 60_000 + 1)).toEqual({ percent: expect.closeTo(50, 3), minutesLeft: 30 });
    expect(programmeBarState(programme, start - 60_000)).toEqual({ percent: 0, minutesLeft: 60 });
    expect(programmeBarState(programme, start + 2 * 60 * 60_000)).toEqual({ percent: 100, minutesLeft: 0 });
    expect(programmeBarState({ start, end: start }, start)).toBeNull();
  });

  it('reports the playing channel, or nulls when nothing plays', () => {
    const channel = { source_id: 's1', stream_id: '7', name: 'One', direct_url: 'http://h/7.ts' };
    expect(playingStreamReport(channel, true)).toEqual({ sourceId: 's1', channelId: '7', channelName: 'One', streamUrl: 'http://h/7.ts', isPlaying: true });
    expect(playingStreamReport({ ...channel, direct_url: undefined }, true).streamUrl).toBeNull();
    expect(playingStreamReport(channel, false)).toEqual({ sourceId: null, channelId: null, channelName: null, streamUrl: null, isPlaying: false });
  });

  it('builds a quick recording: until-stop ends at 0, 1..180 minutes, no Stalker address', () => {
    const channel = { source_id: 's1', stream_id: '7', name: 'One', direct_url: 'http://h/7.ts' };
    const nowMs = 1_700_000_000_500;
    const base = quickRecordSchedule({ channel, title: 'T', untilStop: false, minutes: 5, nowMs });
    expect(base).toMatchObject({
      source_id: 's1', channel_id: '7', channel_name: 'One', program_title: 'T', scheduled_start: 1_700_000_000,
      scheduled_end: 1_700_000_300, start_padding_sec: 0, end_padding_sec: 0, series_match_title: null, recurrence: null,
      stream_url: 'http://h/7.ts',
    });
    expect(quickRecordSchedule({ channel, title: 'T', untilStop: true, minutes: 5, nowMs }).scheduled_end).toBe(0);
    expect(quickRecordSchedule({ channel, title: 'T', minutes: 500, nowMs }).scheduled_end).toBe(1_700_000_000 + 180 * 60);
    expect(quickRecordSchedule({ channel, title: 'T', minutes: 0, nowMs }).scheduled_end).toBe(1_700_000_000 + 60);
    expect(quickRecordSchedule({ channel: { ...channel, direct_url: 'stalker_abc' }, title: 'T', minutes: 5, nowMs }).stream_url).toBeNull();
  });
});
