import { describe, expect, it, vi } from 'vitest';
import { createPlaybackRouter } from './router.js';
import { resumePosition } from './resume.js';

const channel = (id, extra = {}) => ({
  stream_id: id, source_id: 's1', name: id, category_ids: '["c1"]', direct_url: `http://127.0.0.1:9/${id}.ts`, ...extra,
});
function setup({ settings = {}, core = {}, shown = [], sourceRows = [], deps = {}, clock } = {}) {
  const player = {
    currentChannel: null, vodInfo: null, userPausedRef: { current: false },
    handlePlayChannel: vi.fn(async (next) => { player.currentChannel = next; return true; }),
    handlePlayVod: vi.fn(async () => true),
    handleStop: vi.fn(async () => {}),
    ...core,
  };
  const nav = {
    view: 'none', source: null, category: null,
    getActiveView: () => nav.view, setActiveView: (view) => { nav.view = view; },
    getCategoryId: () => nav.category, setCategoryId: (id) => { nav.category = id; },
    getShownChannels: () => shown, getSourceView: () => nav.source, setSourceView: (view) => { nav.source = view; },
  };
  const notify = vi.fn();
  const invoke = vi.fn(async () => null);
  const router = createPlaybackRouter({
    core: () => player, settings: () => settings, nav, notify, invoke,
    resolvePlaybackUrl: vi.fn(async () => null), addRecentChannel: vi.fn(async () => {}), getFailoverPrimary: vi.fn(async () => null),
    loadSourceChannels: vi.fn(async () => sourceRows),
    lookupChannel: async (id) => sourceRows.find((row) => row.stream_id === id) ?? null,
    playAdjacentEpisode: vi.fn(async () => true),
    now: clock ?? (() => 0),
    ...deps,
  });
  return { router, player, nav, notify, invoke };
}

describe('channel steps', () => {
  it('wrap at both ends of the shown list', async () => {
    const shown = [channel('a'), channel('b'), channel('c')];
    const { router, player } = setup({ shown, core: { currentChannel: shown[2] } });
    await router.playNext();
    expect(player.currentChannel.stream_id).toBe('a');
    await router.playPrevious();
    expect(player.currentChannel.stream_id).toBe('c');
  });

  it('use the source\'s channels when the channel is not in the shown list', async () => {
    const rows = [channel('x', { channel_num: 1 }), channel('y', { channel_num: 2 })];
    const { router, player } = setup({ shown: [channel('other')], sourceRows: rows, core: { currentChannel: rows[1] } });
    await router.playNext();
    expect(player.currentChannel.stream_id).toBe('x');
  });
});

describe('play requests', () => {
  it('let only the latest request proceed after the fail-over lookup', async () => {
    let releaseFirst;
    const getFailoverPrimary = vi.fn((id) => (id === 'slow'
      ? new Promise((resolve) => { releaseFirst = () => resolve(null); })
      : Promise.resolve(null)));
    const { router, player } = setup({ settings: { failoverAlwaysPlayPrimary: true }, deps: { getFailoverPrimary } });
    const first = router.playChannel(channel('slow'));
    await router.playChannel(channel('fast'));
    releaseFirst();
    expect(await first).toBe(false);
    expect(player.handlePlayChannel.mock.calls.map(([played]) => played.stream_id)).toEqual(['fast']);
  });

  it('play the fail-over primary, and the request itself when it has none', async () => {
    const primary = channel('primary');
    const withPrimary = setup({ settings: { failoverAlwaysPlayPrimary: true }, deps: { getFailoverPrimary: async () => primary } });
    await withPrimary.router.playChannel(channel('backup'));
    expect(withPrimary.player.currentChannel).toBe(primary);
    const without = setup({ settings: { failoverAlwaysPlayPrimary: true } });
    await without.router.playChannel(channel('backup'));
    expect(without.player.currentChannel.stream_id).toBe('backup');
  });

  it('hand channels and on-demand items to the host\'s pop-out', async () => {
    const { router, player } = setup({ settings: { popoutMode: 'popout', vodPlayerMode: 'popout' } });
    const playInPopout = vi.fn(async () => {});
    router.configure({ playInPopout });
    const item = { url: 'http://127.0.0.1:9/film.mkv', title: 'Film' };
    expect([await router.playChannel(channel('a')), await router.playVod(item)]).toEqual([true, true]);
    expect(playInPopout.mock.calls).toEqual([[{ type: 'channel', channel: channel('a') }], [{ type: 'vod', info: item }]]);
    expect([player.handlePlayChannel, player.handlePlayVod].map((call) => call.mock.calls.length)).toEqual([0, 0]);
  });

  it.each([
    ['movies', 'embedded', 'none', 'movies'],
    ['series', 'embedded', 'none', 'series'],
    ['movies', 'popout', 'movies', null],
    ['guide', 'embedded', 'guide', null],
  ])('of the %s view in %s mode leave the view at %s, to return to %s', async (view, mode, shown, source) => {
    const { router, nav, player } = setup({ settings: { vodPlayerMode: mode } });
    router.configure({ playInPopout: vi.fn(async () => {}) });
    nav.view = view;
    await router.playVod({ url: 'http://127.0.0.1:9/film.mkv', title: 'Film', type: 'movie', source_id: 's1' });
    expect([nav.view, nav.source]).toEqual([shown, source]);
    expect(player.handlePlayVod).toHaveBeenCalledTimes(mode === 'embedded' ? 1 : 0);
  });

  it('tell the user when the external player cannot get an address', async () => {
    const { router, notify, player } = setup({ settings: { popoutMode: 'external', externalPlayerPath: '/p' } });
    expect(await router.playChannel(channel('ref', { direct_url: 'stalker_ch:42' }))).toBe(false);
    expect(notify).toHaveBeenCalledWith(expect.stringContaining('player:externalResolveFailed'));
    expect(player.handlePlayChannel).not.toHaveBeenCalled();
  });
});

describe('the end of an item', () => {
  const episode = { type: 'series', mediaId: 's1_ep_4', url: 'http://127.0.0.1:9/e4.mkv' };

  it.each([
    ['eof at 92 % plays the next episode', { reason: 'eof', position: 92, duration: 100 }, false, true],
    ['a stop by itself at 92 % plays the next episode', { stopped: true, position: 92, duration: 100 }, false, true],
    ['a user pause at 92 % does not', { stopped: true, position: 92, duration: 100 }, true, false],
    ['eof at half way does not', { reason: 'eof', position: 50, duration: 100 }, false, false],
    ['an error end does not', { reason: 'error', position: 99, duration: 100 }, false, false],
  ])('%s', async (_, report, userPaused, advances) => {
    const { router } = setup({
      settings: { vodAutoPlayNextEpisode: true }, core: { vodInfo: episode, userPausedRef: { current: userPaused } },
    });
    expect(await router.itemEnded(report)).toBe(advances);
  });

  it.each([
    ['a playlist that plays it takes over from the series', true, 0],
    ['without one the series goes on', false, 1],
  ])('%s', async (_name, queued, episodesPlayed) => {
    const queue = { itemEnded: vi.fn(async () => queued) };
    const { router, player } = setup({ settings: { vodAutoPlayNextEpisode: true }, core: { vodInfo: episode }, deps: { queue } });
    const playAdjacentEpisode = vi.fn(async () => true);
    router.configure({ playAdjacentEpisode });
    expect(await router.itemEnded({ reason: 'eof', position: 99, duration: 100 })).toBe(true);
    expect(queue.itemEnded).toHaveBeenCalledWith(player.vodInfo, 99, 100);
    expect(playAdjacentEpisode).toHaveBeenCalledTimes(episodesPlayed);
  });

  it('handles the same item once within ten seconds', async () => {
    let now = 0;
    const { router } = setup({ settings: { vodAutoPlayNextEpisode: true }, core: { vodInfo: episode }, clock: () => now });
    const end = { reason: 'eof', position: 99, duration: 100 };
    expect(await router.itemEnded(end)).toBe(true);
    now = 9_000;
    expect(await router.itemEnded(end)).toBe(false);
    now = 20_000;
    expect(await router.itemEnded(end)).toBe(true);
  });

  it.each([
    [{ position: 8, duration: 1500 }, 0],
    [{ position: 600, duration: 1500 }, 600],
    [{ position: 1450, duration: 1500 }, 0],
    [{ position: 600, duration: 1500, completed: 1 }, 0],
    [null, 0],
  ])('an episode with history %j resumes at %i', (history, position) => {
    expect(resumePosition(history)).toBe(position);
  });
});

describe('the DVR', () => {
  const record = { id: 9, file_path: '/rec/9.ts', status: 'recording', program_title: 'News', actual_start: 100 };
  const playerOpening = (opens) => ({
    handlePlayRecording: vi.fn(async (_, onLoaded) => {
      if (opens) onLoaded();
      return opens;
    }),
  });

  it('plays a recording from the DVR view, hides the view once the file opens and returns there on Back', async () => {
    const { router, nav, player } = setup({ core: playerOpening(true) });
    nav.view = 'dvr';
    expect(await router.playRecording(record)).toBe(true);
    expect(player.handlePlayRecording).toHaveBeenCalledWith(record, expect.any(Function));
    expect([nav.view, nav.source]).toEqual(['none', 'dvr']);
    await router.back();
    expect([nav.view, nav.source]).toEqual(['dvr', null]);
  });

  it('leaves the DVR view shown when the recording does not open', async () => {
    const { router, nav } = setup({ core: playerOpening(false) });
    nav.view = 'dvr';
    expect(await router.playRecording(record)).toBe(false);
    expect([nav.view, nav.source]).toEqual(['dvr', null]);
  });

  it('returns to the DVR view when a recording played from there ends', async () => {
    const { router, nav, player } = setup({
      core: { ...playerOpening(true), vodInfo: { type: 'recording', url: '/rec/9.ts', source_id: 'dvr' } },
    });
    nav.view = 'dvr';
    await router.playRecording(record);
    expect(await router.itemEnded({ reason: 'eof', position: 1799, duration: 1800 })).toBe(true);
    expect(player.handleStop).toHaveBeenCalled();
    expect([nav.view, nav.source]).toEqual(['dvr', null]);
  });

  it('refreshes the recording address only for portal channels', async () => {
    const rows = [channel('portal', { direct_url: 'stalker_ch:5' }), channel('plain')];
    const resolvePlaybackUrl = vi.fn(async () => 'http://127.0.0.1:9/fresh.ts');
    const { router, invoke } = setup({ sourceRows: rows, deps: { resolvePlaybackUrl } });
    await router.handleDvrResolve({ schedule_id: 3, channel_id: 'plain' });
    await router.handleDvrResolve({ schedule_id: 4, channel_id: 'portal' });
    expect(invoke.mock.calls).toEqual([['update_dvr_stream_url', { scheduleId: 4, streamUrl: 'http://127.0.0.1:9/fresh.ts' }]]);
  });
});

describe('Back', () => {
  it.each([
    ['the source view', { source: 'movies' }, undefined, { source_id: 'src' }, 'movies'],
    ['an accepted target first', { source: 'movies' }, 'series', { source_id: 'src' }, 'series'],
    ['stremio for a trailer', {}, undefined, { source_id: 'trailer' }, 'stremio'],
    ['jellyfin only while enabled', {}, 'jellyfin', { source_id: 'x' }, 'none'],
    ['nuvio for a Nuvio item', {}, undefined, { source_id: 'nuvio', type: 'movie' }, 'nuvio'],
  ])('returns to %s', async (_, navState, target, vodInfo, view) => {
    const { router, nav, player } = setup({ core: { vodInfo } });
    Object.assign(nav, navState);
    await router.back(target);
    expect(player.handleStop).toHaveBeenCalled();
    expect(nav.view).toBe(view);
    expect(nav.source).toBeNull();
  });
});

describe('Stremio streams', () => {
  it.each([
    [{ url: 'http://127.0.0.1:9/m.mkv' }, 'http://127.0.0.1:9/m.mkv'],
    [{ infoHash: 'abc', fileIdx: 2 }, 'infoHash:abc:2'],
    [{ infoHash: 'abc' }, 'infoHash:abc'],
    [{}, null],
  ])('%j plays %j', async (stream, url) => {
    const { router, player, nav } = setup();
    nav.view = 'stremio';
    const meta = { id: 'tt1', name: 'Show', type: 'series' };
    const episodeVideo = { id: 'tt1:1:2', season: 1, episode: 2, title: 'Second' };
    await router.handleStremioPlay({ stream, meta, episodeVideo });
    if (url === null) {
      expect(player.handlePlayVod).not.toHaveBeenCalled();
      return;
    }
    expect(player.handlePlayVod.mock.calls[0][0]).toMatchObject({
      url, type: 'series', source_id: 'stremio', mediaId: 'tt1_ep_tt1:1:2', episodeInfo: 'S1 E2 · Second',
    });
    expect([nav.view, nav.source]).toEqual(['none', 'stremio']);
  });

  it('load the addons\' subtitles once the stream plays', async () => {
    const loadSubtitles = vi.fn(async () => 1);
    const stream = { url: 'http://127.0.0.1:9/m.mkv', behaviorHints: { videoHash: 'h' } };
    const meta = { id: 'tt1', name: 'Film', type: 'movie' };
    const { router, player } = setup({ deps: { loadSubtitles } });
    await router.handleStremioPlay({ stream, meta });
    expect(loadSubtitles).toHaveBeenCalledWith({ stream, meta, episode: null });
    player.handlePlayVod.mockResolvedValueOnce(false);
    await router.handleStremioPlay({ stream, meta });
    expect(loadSubtitles).toHaveBeenCalledTimes(1);
  });
});

const json = (body) => ({ ok: true, status: 200, json: async () => body });

describe('Jellyfin', () => {
  const request = {
    url: 'http://127.0.0.1:8096/Videos/ep1/stream?api_key=k', itemId: 'ep1', seriesId: 'ser', seriesName: 'Show',
    title: 'Pilot', episodeIndex: 1, episodeParentIndex: 2, episodeName: 'Pilot', serverUrl: 'http://127.0.0.1:8096/',
    apiKey: 'k', seriesProviderIds: { Imdb: 'tt7654321' }, subtitleStreamId: 3,
    subtitleTracks: [{ Index: 3, Language: 'eng', DisplayTitle: 'English' }], audioStreamId: 1,
    audioTracks: [{ Index: 1, Language: 'ger', DisplayTitle: 'Deutsch' }],
    episodes: [{ Id: 'ep1', IndexNumber: 1, ParentIndexNumber: 2 }, { Id: 'ep2', IndexNumber: 2, ParentIndexNumber: 2, Name: 'Two', UserData: { PlaybackPositionTicks: 5e7 } }],
  };

  it('plays a hand-off embedded and returns to the page only once playback started', async () => {
    const { router, player, nav } = setup();
    player.handlePlayVod.mockImplementation(async (info, onStarted) => { player.vodInfo = info; onStarted(); return true; });
    nav.view = 'jellyfin';
    expect(await router.playJellyfin(request)).toBe(true);
    expect(player.vodInfo).toMatchObject({
      source_id: 'jellyfin', type: 'series', title: 'Show', mediaId: `jellyfin_${request.url}`, episodeInfo: 'S2 E1 · Pilot',
      imdbId: 'tt7654321',
    });
    expect([nav.view, nav.source]).toEqual(['none', 'jellyfin']);
  });

  it('looks up missing ids once playback started and patches only the item they were asked for', async () => {
    const fetchImpl = vi.fn(async () => json({ ProviderIds: { Tmdb: '321' }, ProductionYear: 2020 }));
    const { router, player } = setup();
    router.configure({ fetchImpl });
    player.patchVodInfo = vi.fn();
    const bare = { ...request, itemId: 'movie-9', seriesId: undefined, seriesName: undefined, seriesProviderIds: undefined };
    await router.playJellyfin(bare);
    await vi.waitFor(() => expect(player.patchVodInfo).toHaveBeenCalled());
    const [patch, accepts] = player.patchVodInfo.mock.calls[0];
    expect(patch).toEqual({ tmdbId: 321, year: '2020' });
    expect([accepts({ source_id: 'jellyfin', jellyfinItemId: 'movie-9' }), accepts({ source_id: 'jellyfin', jellyfinItemId: 'other' })])
      .toEqual([true, false]);
    expect(fetchImpl.mock.calls[0][0]).toBe('http://127.0.0.1:8096/Items/movie-9');
  });

  it('drops ids that answer after the user moved on to another item', async () => {
    let answer;
    const fetchImpl = vi.fn(() => new Promise((resolve) => { answer = resolve; }));
    const { router, player } = setup();
    router.configure({ fetchImpl });
    player.handlePlayVod.mockImplementation(async (info) => { player.vodInfo = info; return true; });
    player.patchVodInfo = (patch, accepts) => { if (accepts(player.vodInfo)) player.vodInfo = { ...player.vodInfo, ...patch }; };
    const bare = { ...request, itemId: 'late-1', seriesId: undefined, seriesName: undefined, seriesProviderIds: undefined };
    await router.playJellyfin(bare);
    await vi.waitFor(() => expect(fetchImpl).toHaveBeenCalledTimes(1));
    await router.playJellyfin({ ...bare, itemId: 'late-2', url: 'http://127.0.0.1:8096/Videos/late-2/stream', itemProviderIds: { Imdb: 'tt1111111' } });
    answer(json({ ProviderIds: { Tmdb: '321' }, ProductionYear: 2020 }));
    await new Promise((resolve) => { setTimeout(resolve, 0); });
    expect(player.vodInfo).toMatchObject({ jellyfinItemId: 'late-2', imdbId: 'tt1111111' });
    expect(player.vodInfo.tmdbId).toBeUndefined();
  });

  it('builds the next episode itself with the matching tracks and confirms it', async () => {
    const fetchImpl = vi.fn(async () => json({
      MediaSources: [{
        Id: 'ms2',
        MediaStreams: [
          { Type: 'Audio', Index: 5, Language: 'eng', DisplayTitle: 'English', IsDefault: true },
          { Type: 'Audio', Index: 6, Language: 'deu', DisplayTitle: 'Deutsch' },
          { Type: 'Subtitle', Index: 7, Language: 'eng', DisplayTitle: 'English', DeliveryUrl: '/Videos/ep2/7/Subtitles.srt' },
        ],
      }],
    }));
    const { router, player, invoke } = setup();
    router.configure({ fetchImpl });
    player.vodInfo = jellyfinItemOf(request);
    await router.playNext();
    const next = player.handlePlayVod.mock.calls[0][0];
    expect(next.url).toBe('http://127.0.0.1:8096/Videos/ep2/stream?Static=true&mediaSourceId=ms2&api_key=k&startTimeTicks=50000000');
    expect([next.jellyfinSubtitleStreamId, next.jellyfinAudioStreamId, next.episodeInfo]).toEqual([7, 6, 'S2 E2 · Two']);
    expect(fetchImpl.mock.calls[0][1].headers).toEqual({ 'X-Emby-Token': 'k' });
    expect(invoke).toHaveBeenCalledWith('jellyfin_confirm_playback', { url: next.url });
  });

  it('returns to the page 1.5 s after it reports a stop, unless another report comes first', async () => {
    vi.useFakeTimers();
    try {
      const { router, nav } = setup({ core: { vodInfo: { source_id: 'jellyfin' } } });
      router.handleJellyfinState({ playing: false });
      vi.advanceTimersByTime(1000);
      router.handleJellyfinState({ playing: true });
      vi.advanceTimersByTime(2000);
      expect(nav.view).toBe('none');
      router.handleJellyfinState({ playing: false });
      vi.advanceTimersByTime(1500);
      expect(nav.view).toBe('jellyfin');
    } finally {
      vi.useRealTimers();
    }
  });

  it('tells the page where Back stopped', async () => {
    const { router, invoke, nav } = setup({
      settings: { jellyfinEnabled: true }, core: { vodInfo: { source_id: 'jellyfin' }, position: 12.5 },
    });
    await router.back();
    expect(invoke).toHaveBeenCalledWith('jellyfin_embed_notify_playback_ended', { positionTicks: 125_000_000 });
    expect(nav.view).toBe('jellyfin');
  });
});

function jellyfinItemOf(request) {
  return {
    source_id: 'jellyfin', type: 'series', jellyfinItemId: request.itemId, jellyfinEpisodes: request.episodes,
    jellyfinServerUrl: request.serverUrl, jellyfinApiKey: request.apiKey, jellyfinSubtitleStreamId: request.subtitleStreamId,
    jellyfinSubtitleTracks: request.subtitleTracks, jellyfinAudioStreamId: request.audioStreamId, jellyfinAudioTracks: request.audioTracks,
  };
}

describe('Stremio and Nuvio items', () => {
  const meta = {
    id: 'tt1', name: 'Show', type: 'series',
    videos: [{ id: 'v3', season: 1, episode: 3 }, { id: 'v1', season: 1, episode: 1 }, { id: 'v2', season: 1, episode: 2 }],
  };

  const stremioWatch = () => ({
    recordEpisodeStart: vi.fn(), recordMovieWatch: vi.fn(), updateEpisodeProgress: vi.fn(), updateMovieProgress: vi.fn(),
  });

  it('record the episode watch, and next prepares the page instead of playing', async () => {
    const prepareAddonPage = vi.fn();
    const { router, player, nav } = setup();
    const history = { recordVodWatch: vi.fn(async () => {}) };
    const watch = stremioWatch();
    router.configure({ prepareAddonPage, history, stremioWatch: watch });
    player.handlePlayVod.mockImplementation(async (info) => { player.vodInfo = info; return true; });
    const stream = { url: 'http://127.0.0.1:9/2.mkv' };
    await router.handleStremioPlay({ stream, meta, episodeVideo: meta.videos[2] });
    expect(player.vodInfo.nextEpisode).toMatchObject({ id: 'v3', season: 1, episode: 3 });
    expect(history.recordVodWatch).toHaveBeenCalledWith('tt1_ep_v2', 'series', 'stremio', 'Show', undefined, 1, 2, 'Episode 2');
    expect(watch.recordEpisodeStart).toHaveBeenCalledWith('tt1', 'Show', undefined, 'v2', 1, 2, 'v3', 1, 3, stream);
    await router.playPrevious();
    expect(prepareAddonPage).toHaveBeenCalledWith({ isNuvio: false, meta, season: 1, videoId: 'v1' });
    expect(player.handlePlayVod).toHaveBeenCalledTimes(1);
    expect(nav.view).toBe('stremio');
  });

  it.each([
    ['a Stremio film goes to the watch history', { id: 'tt9', name: 'Film', type: 'movie' }, false, 1],
    ['a Nuvio film does not', { id: 'tt9', name: 'Film', type: 'movie' }, true, 0],
  ])('%s', async (_, film, isNuvio, recorded) => {
    const { router } = setup();
    const watch = stremioWatch();
    router.configure({ stremioWatch: watch });
    const stream = { url: 'http://127.0.0.1:9/film.mkv' };
    await router.handleStremioPlay({ stream, meta: film, isNuvio });
    expect(watch.recordMovieWatch.mock.calls).toEqual(recorded ? [['tt9', 'Film', undefined, stream]] : []);
    expect(watch.recordEpisodeStart).not.toHaveBeenCalled();
  });

  it('mark a Stremio episode that ran to its end finished in the watch history', async () => {
    const vodInfo = {
      source_id: 'stremio', type: 'series', mediaId: 'tt1_ep_v2', stremioId: 'tt1', episodeId: 'v2', seasonNum: 1, episodeNum: 2,
      nextEpisode: { id: 'v3', season: 1, episode: 3 },
    };
    const { router } = setup({ core: { vodInfo } });
    const watch = stremioWatch();
    router.configure({ stremioWatch: watch, history: { markEpisodeWatched: vi.fn(async () => {}) } });
    await router.itemEnded({ reason: 'eof', position: 99, duration: 100 });
    expect(watch.updateEpisodeProgress).toHaveBeenCalledWith('tt1', 'v2', 1, 1, 2, 'v3', 1, 3);
  });
});

describe('casting what plays now', () => {
  const live = channel('news', { name: 'News', direct_url: 'stalker_cmd_1' });
  it.each([
    ['a recording', { currentChannel: channel('recording_7') }, null],
    ['a local file', { currentChannel: channel('vod'), vodInfo: { url: 'file:///a.mkv', title: 'A' } }, null],
    ['a live channel that resolves to no web address', { currentChannel: live }, null],
    ['a live channel, with its resolved address and user agent', { currentChannel: live },
      { url: 'http://127.0.0.1:9/news.ts', userAgent: 'UA', title: 'News', subtitle: 'Live TV' }],
    ['an on-demand item', { currentChannel: channel('vod'), vodInfo: { url: 'http://127.0.0.1:9/m.mp4', title: 'Film' } },
      { url: 'http://127.0.0.1:9/m.mp4', userAgent: undefined, title: 'Film', subtitle: 'VOD' }],
  ])('%s', async (_name, core, loaded) => {
    const castLoad = vi.fn(async () => {});
    const resolvePlaybackUrl = vi.fn(async (item) => (item === live && loaded
      ? { url: 'http://127.0.0.1:9/news.ts', userAgent: 'UA' } : null));
    const { router, player, notify } = setup({ core, deps: { castLoad, resolvePlaybackUrl } });
    expect(await router.castCurrent()).toBe(Boolean(loaded));
    expect(castLoad.mock.calls).toEqual(loaded ? [[loaded]] : []);
    expect(player.handleStop).toHaveBeenCalledTimes(loaded ? 1 : 0);
    expect(notify.mock.calls).toEqual(loaded ? [] : [['cast:cannotCastLocalFile']]);
  });

  it('tells a failed load with its text', async () => {
    const castLoad = vi.fn(async () => { throw new Error('Failed to load media: refused'); });
    const { router, notify } = setup({ core: { currentChannel: channel('a') }, deps: { castLoad } });
    expect(await router.castCurrent()).toBe(false);
    expect(notify).toHaveBeenCalledWith('player:failedToCastMedia: Failed to load media: refused');
  });
});
