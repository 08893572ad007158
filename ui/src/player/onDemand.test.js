import { afterEach, describe, expect, it, vi } from 'vitest';
import { openAccess, rows } from '../library/access/testing.js';
import { clearUserSubtitleChoice } from '../platform/subtitleChoice.js';
import {
  jellyfinStartSeconds, recordingAddress, SEEK_ATTEMPTS, SEEK_RETRY_MS, VOD_TEXTS, withJellyfinStreamIndexes,
} from './onDemand.js';
import { registerProgressSink } from './progressSinks.js';
import { STARVED, channel, groupServices, makeCore, scriptedBridge } from './testing/scriptedPlayer.js';

const advance = (ms) => vi.advanceTimersByTimeAsync(ms);
const episode = (overrides = {}) => ({
  url: 'http://127.0.0.1:9/series/u/p/e1.mkv', title: 'Pilot', type: 'series', source_id: 'src', mediaId: 's1_ep_e1',
  seriesId: 's1', episodeId: 'e1', seasonNum: 1, episodeNum: 1, episodeInfo: 'Pilot', ...overrides,
});

const releases = [];
afterEach(() => {
  while (releases.length > 0) releases.pop()();
  vi.useRealTimers();
  clearUserSubtitleChoice();
});

// A core over a real library: the watch history is the page's own.
async function libraryCore(options = {}) {
  const { access, file } = await openAccess();
  vi.useFakeTimers();
  const setup = makeCore({ services: groupServices([], { history: access, ...options.services }), ...options });
  return { ...setup, access, file };
}

describe('resuming an episode', () => {
  it.each([
    ['8 s of 2,400 s starts from the beginning', 8, null],
    ['30 s of 2,400 s resumes', 30, 30],
    ['2,290 s of 2,400 s (95.4 %) starts from the beginning', 2290, null],
  ])('%s', async (name, stored, expected) => {
    const { core, bridge, player, file } = await libraryCore();
    file.run(`INSERT INTO episode_history (episode_id, series_id, source_id, season_num, episode_num, watched_at,
      progress_seconds, total_duration) VALUES ('e1', 's1', 'src', 1, 1, 1, ${stored}, 2400)`);
    expect(await core.handlePlayVod(episode())).toBe(true);
    expect(core.pending.resume).toBe(expected);
    expect(core.pending.seekPending).toBe(expected !== null);
    player.duration = 2400;
    core.firePendingSeeks();
    await advance(0);
    expect(bridge.seek.mock.calls).toEqual(expected === null ? [] : [[expected]]);
    expect(core.pending.seekPending).toBe(false);
  });

  it('records the series as watched and saves both rows of the episode, but not while a seek is pending', async () => {
    const { core, player, file } = await libraryCore();
    await core.handlePlayVod(episode({ posterUrl: 'p.jpg' }));
    await advance(0);
    expect(rows(file, "SELECT media_type, source_id, title FROM vod_history WHERE media_id = 's1'"))
      .toEqual([{ media_type: 'series', source_id: 'src', title: 'Pilot' }]);
    player.position = 600.7;
    player.duration = 2400.2;
    core.pending.seekPending = true;
    await core.saveWatchProgress();
    expect(rows(file, 'SELECT COUNT(*) AS n FROM episode_history')[0].n).toBe(0);
    core.pending.seekPending = false;
    await core.saveWatchProgress();
    expect(rows(file, "SELECT progress_seconds, total_duration FROM vod_history WHERE media_id = 's1'"))
      .toEqual([{ progress_seconds: 600, total_duration: 2400 }]);
    expect(rows(file, "SELECT series_id, progress_seconds, total_duration FROM episode_history WHERE episode_id = 'e1'"))
      .toEqual([{ series_id: 's1', progress_seconds: 600, total_duration: 2400 }]);
  });

  it('seeks a Stremio movie to its synced fraction once the duration is known', async () => {
    const { core, bridge, player } = await libraryCore();
    releases.push(registerProgressSink('stremioHistory', { history: [{ metaId: 'tt9', progressFraction: 0.5 }] }));
    await core.handlePlayVod({ url: 'http://127.0.0.1:9/m.mp4', title: 'M', type: 'movie', source_id: 'stremio', mediaId: 'tt9' });
    expect(bridge.seek).not.toHaveBeenCalled();
    player.duration = 6000;
    core.firePendingSeeks();
    await advance(0);
    expect(bridge.seek.mock.calls).toEqual([[3000]]);
  });
});

describe('recordings and downloads', () => {
  it.each([
    ['a growing file', { file_path: '/srv/rec/a.ts', status: 'recording' }, 'appending:///srv/rec/a.ts'],
    ['a growing file given as a file URL', { file_path: 'file:///srv/rec/a.ts', status: 'recording' }, 'appending:///srv/rec/a.ts'],
    ['a finished file', { file_path: '/srv/rec/a.ts', status: 'completed' }, 'file:///srv/rec/a.ts'],
    ['a file URL', { file_path: 'file:///srv/rec/a.ts', status: 'completed' }, 'file:///srv/rec/a.ts'],
  ])('%s plays from its address', (name, recording, address) => {
    expect(recordingAddress(recording)).toBe(address);
  });

  it('plays a recording from its stored progress', async () => {
    vi.useFakeTimers();
    const getDvrRecording = vi.fn(async () => ({ progress_seconds: 300, duration_sec: 3600 }));
    const { core, bridge, last } = makeCore({ services: groupServices([], { getDvrRecording }) });
    await core.handlePlayRecording({ id: 7, file_path: '/srv/rec/a.ts', status: 'completed', program_title: 'News', actual_start: 1 });
    expect(bridge.loads).toEqual(['file:///srv/rec/a.ts']);
    expect(last().currentChannel).toMatchObject({ stream_id: 'recording_7', source_id: 'dvr', name: 'News' });
    expect(last().vodInfo).toMatchObject({ type: 'recording', recordingId: 7, recordingStatus: 'completed' });
    expect(core.pending.resume).toBe(300);
  });

  it('resumes a download without a known duration and saves into the downloads list', async () => {
    vi.useFakeTimers();
    const saveDownloadProgress = vi.fn(async () => {});
    releases.push(registerProgressSink('downloads', () => ({
      downloads: [{ savePath: 'C:\\Media\\Film.MKV', watchProgressSeconds: 50, durationSecs: 0 }], saveDownloadProgress,
    })));
    const { core, player } = makeCore();
    await core.handlePlayRecording({ file_path: 'file:///c:/media/film.mkv', status: 'completed', program_title: 'Film' });
    expect(core.view().currentChannel.stream_id).toBe('download');
    expect(core.pending.resume).toBe(50);
    player.duration = 5000;
    core.firePendingSeeks();
    await advance(0);
    player.position = 70;
    await core.saveWatchProgress();
    expect(saveDownloadProgress).toHaveBeenCalledWith('file:///c:/media/film.mkv', 70, 5000);
  });

  it('turns a growing recording into a completed one on the recorder\'s end notice, by number', async () => {
    vi.useFakeTimers();
    const { core, last } = makeCore();
    await core.handlePlayRecording({ id: 7, file_path: '/srv/rec/a.ts', status: 'recording', program_title: 'News', actual_start: 1 });
    expect(core.handleRecordingEvent({ event_type: 'started', recording_id: 7 })).toBe(false);
    expect(core.handleRecordingEvent({ event_type: 'completed', recording_id: 17 })).toBe(false);
    expect(core.handleRecordingEvent({ event_type: 'failed', recording_id: '7' })).toBe(true);
    expect(last().vodInfo.recordingStatus).toBe('completed');
  });

  it('reports a refused recording with the player\'s text, else its own', async () => {
    vi.useFakeTimers();
    const bridge = scriptedBridge({ refuse: () => true });
    const { core, player } = makeCore({ bridge });
    await core.handlePlayRecording({ id: 1, file_path: '/srv/rec/a.ts', status: 'completed' });
    expect(player.error).toBe('loadfile error: Raw(-13)');
    bridge.loadVideo.mockResolvedValueOnce({ success: false, error: '' });
    await core.handlePlayRecording({ id: 1, file_path: '/srv/rec/a.ts', status: 'completed' });
    expect(player.error).toBe(VOD_TEXTS.recordingLoadFailed);
  });
});

describe('catch-up', () => {
  const start = Date.UTC(2026, 0, 10, 12);
  const news = channel('src_101', { xtream_stream_id: '101', epg_channel_id: 'news.example' });
  it.each([
    ['padding 2 and 3 on a 60-minute programme', { catchupStartPadding: 2, catchupEndPadding: 3 }, start + 30 * 60_000, 65],
    ['playing on, 9 hours after the start', { catchupContinuePlaying: true }, start + 9 * 3_600_000, 540],
    ['playing on, never beyond 12 hours', { catchupContinuePlaying: true }, start + 15 * 3_600_000, 720],
  ])('asks for %s', async (name, settings, now, minutes) => {
    vi.useFakeTimers();
    vi.setSystemTime(now);
    const { core, services, last } = makeCore({ settings });
    services.resolveItemUrl = vi.fn(async () => ({ url: 'http://127.0.0.1:9/timeshift/u/p/65/x/101.ts' }));
    expect(await core.handlePlayCatchup(news, 'Midday', start, 60, 'desc')).toBe(true);
    const padding = (settings.catchupStartPadding ?? 0) * 60_000;
    expect(services.resolveItemUrl).toHaveBeenCalledWith('src', news.direct_url, expect.objectContaining({
      startTimeMs: start - padding, durationMinutes: minutes, rawStreamId: '101', epgChannelId: 'news.example',
    }));
    expect(last().catchupInfo).toEqual({
      channelId: 'src_101', programTitle: 'Midday', startTime: start - padding, duration: minutes, programDesc: 'desc',
    });
  });

  it('seeks to the offset plus the padding once the new stream has a duration', async () => {
    vi.useFakeTimers();
    const { core, bridge, player } = makeCore({ settings: { catchupStartPadding: 2 } });
    player.duration = 1800;
    await core.handleCatchupSeek(news, 'Midday', start, 60, 300, '');
    expect(player.duration).toBe(0);
    core.firePendingSeeks();
    expect(bridge.seek).not.toHaveBeenCalled();
    player.duration = 3720;
    core.firePendingSeeks();
    await advance(0);
    expect(bridge.seek.mock.calls).toEqual([[420]]);
    expect(core.pending.seekPending).toBe(false);
  });

  it('names an unresolvable programme', async () => {
    vi.useFakeTimers();
    const { core, services, player } = makeCore();
    services.resolveItemUrl = vi.fn(async () => { throw new Error('portal down'); });
    expect(await core.handlePlayCatchup(news, 'Midday', start, 60, '')).toBe(false);
    expect(player.error).toBe(VOD_TEXTS.catchupResolveFailed);
  });
});

describe('seek retry', () => {
  // A playing item whose seeks the player keeps refusing.
  function failingSeeks() {
    vi.useFakeTimers();
    const { core, bridge, player } = makeCore();
    bridge.seek.mockRejectedValue(new Error('not seekable yet'));
    player.playing = true;
    const done = vi.fn();
    core.seekWithRetry(40, 'test', done);
    return { bridge, player, done };
  }

  it('tries 15 times 500 ms apart, then gives up and still finishes', async () => {
    const { bridge, player, done } = failingSeeks();
    await advance(SEEK_RETRY_MS * (SEEK_ATTEMPTS - 2));
    expect(bridge.seek).toHaveBeenCalledTimes(SEEK_ATTEMPTS - 1);
    expect(done).not.toHaveBeenCalled();
    await advance(SEEK_RETRY_MS * 5);
    expect(bridge.seek).toHaveBeenCalledTimes(SEEK_ATTEMPTS);
    expect(done).toHaveBeenCalledTimes(1);
  });

  it('stops without finishing once the player is no longer active', async () => {
    const { bridge, player, done } = failingSeeks();
    await advance(SEEK_RETRY_MS);
    player.playing = false;
    await advance(SEEK_RETRY_MS * 10);
    expect(bridge.seek).toHaveBeenCalledTimes(2);
    expect(done).not.toHaveBeenCalled();
  });
});

describe('trailers', () => {
  const trailer = { url: 'http://127.0.0.1:9/trailer.mp4', title: 'Trailer', type: 'movie', source_id: 'trailer' };

  it('retries one that ends after 20 s of 120 s, at most twice', async () => {
    vi.useFakeTimers();
    const { core, bridge, player } = makeCore();
    core.applyRetrySettings({ useEventBasedReconnect: true });
    await core.handlePlayVod(trailer);
    for (const expected of [2, 3, 3]) {
      player.duration = 120;
      await advance(20_000);
      await core.handlePlayerEvent('mpv-stream-ended');
      expect(bridge.loads).toHaveLength(expected);
    }
  });

  it('takes an end near the duration as the natural end', async () => {
    vi.useFakeTimers();
    const { core, bridge, player } = makeCore();
    core.applyRetrySettings({ useEventBasedReconnect: true });
    await core.handlePlayVod(trailer);
    player.duration = 120;
    await advance(116_000);
    await core.handlePlayerEvent('mpv-stream-ended');
    expect(bridge.loads).toHaveLength(1);
  });
});

describe('Nuvio progress', () => {
  it('pushes the episode under its series, season and episode key after a seek', async () => {
    vi.useFakeTimers();
    vi.setSystemTime(5_000_000);
    const pushProgress = vi.fn(async () => {});
    releases.push(registerProgressSink('nuvioAccount', { token: 't', activeProfile: { profile_index: 2 }, pushProgress }));
    const synced = vi.fn();
    window.addEventListener('kemra:nuvio-sync-required', synced);
    releases.push(() => window.removeEventListener('kemra:nuvio-sync-required', synced));
    const { core, player } = makeCore();
    await core.handlePlayVod(episode({ source_id: 'nuvio', mediaId: 'tt1_ep_tt1:1:2', seriesId: 'tt1', episodeId: 'tt1:1:2', episodeNum: 2 }));
    player.duration = 2400;
    await core.handleSeek(600.4);
    expect(pushProgress).toHaveBeenCalledWith('t', 2, [{
      content_id: 'tt1', content_type: 'series', video_id: 'tt1:1:2', season: 1, episode: 2,
      position: 600_400, duration: 2_400_000, last_watched: 5_000_000, progress_key: 'tt1_s1e2',
    }]);
    expect(synced).toHaveBeenCalledTimes(1);
  });
});

describe('the newest play request wins', () => {
  it('a stop or an on-demand start during a live retry countdown leaves it cancelled', async () => {
    vi.useFakeTimers();
    for (const next of [(core) => core.handleStop(), (core) => core.handlePlayVod(episode())]) {
      const { core, bridge, player, last } = makeCore();
      player.position = STARVED['time-pos'];
      await core.handlePlayChannel(channel('live', { direct_url: 'http://127.0.0.1:9/live' }), false, true);
      await core.handleStreamFailure();
      expect(last().retryState).toMatchObject({ attempt: 1 });
      await next(core);
      expect(last().retryState).toBeNull();
      await advance(30_000);
      expect(bridge.loads.filter((url) => url === 'http://127.0.0.1:9/live')).toHaveLength(1);
    }
  });

  const recording = { id: 3, file_path: '/srv/rec/b.ts', status: 'completed', program_title: 'Later' };
  const starts = {
    movie: (core) => core.handlePlayVod(episode()),
    programme: (core) => core.handlePlayCatchup(channel('src_5'), 'Show', Date.now() - 3_600_000, 60, ''),
    recording: (core) => core.handlePlayRecording(recording),
  };
  it.each([['movie', 'recording'], ['programme', 'movie'], ['recording', 'programme']])(
    'a slow %s does not replace the %s chosen after it',
    async (first, second) => {
      vi.useFakeTimers();
      let release;
      const held = new Promise((resolve) => { release = resolve; });
      const services = groupServices([], {
        resolveItemUrl: vi.fn(async (sourceId, url) => ({ url })),
        getDvrRecording: vi.fn(async () => null),
      });
      const { core, bridge, last } = makeCore({ services });
      // The first request waits in its first look-up; the second runs freely.
      const hold = async () => { await held; return null; };
      if (first === 'recording') services.getDvrRecording.mockImplementationOnce(hold);
      else if (first === 'movie') services.getSource.mockImplementationOnce(hold);
      else services.resolveItemUrl.mockImplementationOnce(async (...args) => { await held; return { url: args[1] }; });
      const slow = starts[first](core);
      await advance(0);
      expect(await starts[second](core)).toBe(true);
      const shown = last();
      release();
      expect(await slow).toBe(false);
      expect(bridge.loads).toHaveLength(1);
      expect(core.view().currentChannel).toEqual(shown.currentChannel);
    },
  );
});

describe('Jellyfin addresses', () => {
  const base = 'http://127.0.0.1:8096/Videos/abc/stream.mkv?api_key=k%26y&SubtitleStreamIndex=9';
  it.each([
    ['both indexes, replacing one already there', { jellyfinSubtitleStreamId: 3, jellyfinAudioStreamId: 1 },
      'http://127.0.0.1:8096/Videos/abc/stream.mkv?api_key=k%26y&SubtitleStreamIndex=3&AudioStreamIndex=1'],
    ['subtitles off as -1', { jellyfinSubtitleStreamId: -1 },
      'http://127.0.0.1:8096/Videos/abc/stream.mkv?api_key=k%26y&SubtitleStreamIndex=-1'],
    ['nothing chosen', {}, base],
  ])('carry %s', (name, ids, expected) => {
    expect(withJellyfinStreamIndexes(base, { source_id: 'jellyfin', ...ids })).toBe(expected);
  });

  it('start at their ticks', () => {
    expect(jellyfinStartSeconds('http://127.0.0.1:8096/v.mkv?startTimeTicks=1234500000')).toBe(123.45);
    expect(jellyfinStartSeconds('http://127.0.0.1:8096/v.mkv')).toBe(0);
  });
});
