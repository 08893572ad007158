import { useEffect, useMemo, useRef, useState } from 'react';
import { invoke } from '../shell/core.js';
import { BaseDirectory, mkdir, writeTextFile } from '../shell/fs.js';
import { appLocalDataDir, join } from '../shell/path.js';
import { getCurrentWindow } from '../shell/window.js';
import { db } from '../library/index.js';
import { lazyLibraryAccess } from '../library/access/lazy.js';
import { useUIStore } from '../uiState/uiStore.js';
import { useSettingsStore } from '../settings/store.js';
import { appSeams } from './seams.js';
import { useCurrentProgramme } from '../player/useCurrentProgramme.js';
import { castsOnConnect, INITIAL_CAST_STATE, mirrorCastStatus } from './playback/castStatus.js';
import { useNativeEvents } from './playback/nativeEvents.js';
import { fallbackPoster, nowPlayingRecord, ownTmdbPoster } from './playback/nowPlaying.js';
import { REMOTE_SPORTS_POLL_MS, remoteCallbacks } from './playback/remoteBridge.js';
import { loadAddonSubtitles } from './playback/stremio.js';
import { createPlaybackTracking } from './playback/tracking.js';

const quietly = (work) => Promise.resolve().then(work).catch(() => undefined);

const library = lazyLibraryAccess(['recordVodWatch', 'recordEpisodeWatch']);

// The watch histories the router writes, over the library access functions.
const history = {
  recordVodWatch: library.recordVodWatch,
  recordSeriesWatch: async (item) => item.seriesId && library.recordVodWatch(
    String(item.seriesId), 'series', item.source_id, item.seriesName ?? item.title, item.posterUrl,
    item.seasonNum, item.episodeNum, item.episodeTitle,
  ),
  recordEpisodeProgress: async (item, position, duration) => item.episodeId != null && Number(duration) > 0
    && library.recordEpisodeWatch(
      String(item.episodeId), item.seriesId, item.source_id, item.seasonNum, item.episodeNum, item.episodeTitle,
      Math.round(Number(position) || 0), Math.round(Number(duration)),
    ),
  markEpisodeWatched: async (item) => item.episodeId != null && library.recordEpisodeWatch(
    String(item.episodeId), item.seriesId, item.source_id, item.seasonNum, item.episodeNum, item.episodeTitle, 1, 1,
  ),
};

const subtitleDeps = {
  fetchAddonSubtitles: (...args) => appSeams.fetchAddonSubtitles(...args),
  canAddSubtitles: () => typeof window.mpv?.addSubtitleFile === 'function',
  makeSubtitleFolder: () => mkdir('subtitles', { baseDir: BaseDirectory.AppLocalData, recursive: true }),
  fetchText: (url) => window.fetchProxy.fetch(url),
  writeSubtitle: async (name, text) => {
    await writeTextFile(name, text, { baseDir: BaseDirectory.AppLocalData });
    return join(await appLocalDataDir(), name);
  },
  addSubtitle: (path, title, lang) => window.mpv.addSubtitleFile(path, 'cached', title, lang),
};

// Stremio and Nuvio episodes are picked on their own page: it opens on the video.
function prepareAddonPage({ isNuvio, meta, season, videoId }) {
  if (isNuvio) useUIStore.setState({ nuvioActiveMeta: meta, nuvioPreselectVideoId: videoId });
  else useUIStore.setState({ stremioActiveMeta: meta, stremioSelectedSeason: season, stremioPreselectVideoId: videoId });
}

const isVodChannel = (channel) => channel?.stream_id === 'vod' || String(channel?.stream_id ?? '').startsWith('recording_');

/**
 * What the app root runs beside its play requests: watch progress and
 * scrobbling, the now-playing record, the cast device mirror and discovery,
 * and the phone-remote bridge.
 */
export function usePlaybackServices({ router, player, castEnabled, activeView, searchQuery, categoryId, setCategoryId, multiview }) {
  const playing = Boolean(player.currentChannel) && player.playing !== false;
  const item = isVodChannel(player.currentChannel) ? player.vodInfo : null;
  const latest = useRef({});
  latest.current = { player, multiview, categoryId };
  const [cast, setCast] = useState(INITIAL_CAST_STATE);

  const tracking = useMemo(() => createPlaybackTracking({
    seams: appSeams,
    recordEpisodeWatch: library.recordEpisodeWatch,
    lookupTmdbId: (entry) => appSeams.lookupTmdbId(entry),
  }), []);

  useEffect(() => {
    router.configure({
      tracking: () => tracking,
      history,
      prepareAddonPage,
      loadSubtitles: ({ stream, meta, episode }) => loadAddonSubtitles({
        stream, meta, episode, language: useSettingsStore.getState().subtitleSettings?.defaultLanguage, deps: subtitleDeps,
      }),
      dispatch: (name, detail) => window.dispatchEvent(new CustomEvent(name, { detail })),
      focusWindow: () => getCurrentWindow().setFocus(),
      findChannelByUrl: async (url) => (await db.query('SELECT * FROM channels WHERE direct_url = ? LIMIT 1', [url]))[0] ?? null,
      onCastStarted: () => setCast((state) => ({ ...state, active: true })),
    });
    return () => tracking.dispose();
  }, [router, tracking]);

  useEffect(() => {
    tracking.update({ item, playing, position: player.position, duration: player.duration });
  }, [tracking, item, playing, player.position, player.duration]);

  // The now-playing record, with a TMDB poster looked up once per item.
  const posters = useRef(new Map());
  const [, setPosterVersion] = useState(0);
  const program = useCurrentProgramme(item ? null : player.currentChannel?.stream_id ?? null, false);
  const posterKey = item ? item.mediaId ?? item.url : null;
  useEffect(() => {
    if (!item || ownTmdbPoster(item) || posters.current.has(posterKey)) return;
    posters.current.set(posterKey, null);
    appSeams.lookupTmdbPoster(item, useSettingsStore.getState().tmdbApiKey).then((url) => {
      if (!url) return;
      posters.current.set(posterKey, url);
      setPosterVersion((version) => version + 1);
    }, () => {});
  }, [item, posterKey]);
  const catchup = player.isCatchup ? player.catchupInfo?.program ?? null : null;
  const record = nowPlayingRecord({
    channel: player.currentChannel,
    item,
    program: catchup ? { ...catchup, isCatchup: true } : program,
    playing: player.playing !== false,
    position: player.position,
    duration: player.duration,
    poster: item ? posters.current.get(posterKey) ?? ownTmdbPoster(item) ?? fallbackPoster(item) : null,
  });
  const recordKey = JSON.stringify(record);
  useEffect(() => {
    quietly(() => appSeams.setDiscordNowPlaying(recordKey === 'null' ? null : JSON.parse(recordKey)));
  }, [recordKey]);

  // The cast device: discovery follows the setting, reports are mirrored, a new session takes over.
  const castRef = useRef(cast);
  castRef.current = cast;
  useNativeEvents({
    'cast-status': (payload) => {
      const previous = castRef.current;
      const next = mirrorCastStatus(previous, payload, {
        seeking: latest.current.player.seekingRef?.current === true,
        volumeDragging: latest.current.player.volumeDraggingRef?.current === true,
      });
      castRef.current = next;
      setCast(next);
      if (castsOnConnect(previous, next, Boolean(latest.current.player.currentChannel))) router.castCurrent();
    },
  });
  useEffect(() => {
    if (!castEnabled) return undefined;
    quietly(() => invoke('cast_start_discovery'));
    return () => { quietly(() => invoke('cast_stop_discovery')); };
  }, [castEnabled]);
  // Turning casting off also ends a session that is still connected.
  useEffect(() => {
    if (!castEnabled && castRef.current.connected) quietly(() => invoke('cast_disconnect'));
  }, [castEnabled]);

  // The phone remote: mirrored state, its commands, and live sports while it is connected.
  const sports = useRef(null);
  const categories = appSeams.useCategories();
  const callbacks = useMemo(() => remoteCallbacks({
    router,
    multiview: () => latest.current.multiview,
    getCategoryId: () => latest.current.categoryId,
    setCategoryId,
    setVolume: (volume) => latest.current.player.handleSetVolume?.(volume),
  }), [router, setCategoryId]);
  const remote = appSeams.useRemoteSync({
    currentChannel: player.currentChannel,
    viewChannel: player.currentChannel,
    currentProgram: program,
    categories,
    activeView,
    searchQuery,
    multiviewLayout: multiview.layout,
    multiviewSlots: multiview.slots,
    multiviewEngineMode: multiview.engineMode,
    volume: player.volume,
    isMuted: player.muted,
    ...callbacks,
    onRequestSportsRefresh: () => sports.current?.refresh?.(),
  }) ?? {};
  sports.current = appSeams.useLiveSports({
    pollingInterval: REMOTE_SPORTS_POLL_MS, enabled: Boolean(remote.isRemoteClientConnected),
  });

  return { cast, castCurrent: () => router.castCurrent(), switchStream: (stream) => router.switchStream(stream) };
}
