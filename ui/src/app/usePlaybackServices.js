import { useEffect, useMemo, useRef } from 'react';
import { invoke } from '../shell/core.js';
import { BaseDirectory, mkdir, writeTextFile } from '../shell/fs.js';
import { appLocalDataDir, join } from '../shell/path.js';
import { getCurrentWindow } from '../shell/window.js';
import { fetchProxy } from '../platform/fetchProxy.js';
import { useSettingsStore } from '../settings/store.js';
import { lazyLibraryAccess } from '../library/access/lazy.js';
import { useUIStore } from '../uiState/uiStore.js';
import { useToastStore } from '../uiState/toasts.js';
import { fetchStreams, fetchSubtitles, sortStreamsByAddon, useStremioAddonStore } from '../addons/index.js';
import { provideAddonStreams } from '../player/sourcePicker/streams.js';
import { fetchScriptStreams } from '../nuvio/index.js';
import { getStremioAccount, stremioWatch } from '../stremio/index.js';
import { createScrobbleDriver, getScrobbler } from '../scrobbling/index.js';
import { followCastStatus } from '../cast/index.js';
import { INITIAL_CAST_STATE, castsOnConnect, mirrorCastStatus } from './playback/castStatus.js';
import { useNativeEvents } from './playback/nativeEvents.js';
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

// Subtitles of the enabled Stremio addons, kept as files in the app's local data folder for the player.
const subtitleDeps = {
  fetchAddonSubtitles: (type, id, extra) => fetchSubtitles(useStremioAddonStore.getState().enabledAddons, type, id, extra),
  canAddSubtitles: () => typeof window.mpv?.addSubtitleFile === 'function',
  makeSubtitleFolder: () => mkdir('subtitles', { baseDir: BaseDirectory.AppLocalData, recursive: true }),
  fetchText: (url) => fetchProxy.fetch(url),
  writeSubtitle: async (name, text) => {
    await writeTextFile(name, text, { baseDir: BaseDirectory.AppLocalData });
    return join(await appLocalDataDir(), name);
  },
  addSubtitle: (path, title, lang) => window.mpv.addSubtitleFile(path, 'cached', title, lang),
};

const loadSubtitles = ({ stream, meta, episode }) => loadAddonSubtitles({
  stream, meta, episode, language: useSettingsStore.getState().subtitleSettings?.defaultLanguage, deps: subtitleDeps,
});

// The player's stream picker: the enabled addons of the page the item came from, asked as the page asks them.
const pickerAddons = async (source) => (source === 'stremio' ? useStremioAddonStore.getState().enabledAddons : []);
function pickerStreams(addons, type, id, onPartial) {
  const arrived = [];
  return fetchStreams(addons, type, id, (batch) => {
    arrived.push(...batch);
    onPartial?.(sortStreamsByAddon(arrived, addons));
  }).then((all) => sortStreamsByAddon(all, addons));
}

// A Nuvio title's picker also offers the streams of its provider scripts.
const nuvioScriptStreams = (type, id, options) => fetchScriptStreams({ id }, type, undefined, undefined, options);

// Stremio and Nuvio episodes are picked on their own page: it opens on the video.
function prepareAddonPage({ isNuvio, meta, season, videoId }) {
  if (isNuvio) useUIStore.setState({ nuvioActiveMeta: meta, nuvioPreselectVideoId: videoId });
  else useUIStore.setState({ stremioActiveMeta: meta, stremioSelectedSeason: season, stremioPreselectVideoId: videoId });
}

const isVodChannel = (channel) => channel?.stream_id === 'vod' || String(channel?.stream_id ?? '').startsWith('recording_');

/**
 * What the app root runs beside its play requests: the watch histories, the
 * progress of addon items (with the Stremio watch history and account), the
 * scrobbles of what plays on demand, and the cast device's discovery.
 */
export function usePlaybackServices({ router, player, castEnabled }) {
  const playing = Boolean(player.currentChannel) && player.playing !== false;
  const item = isVodChannel(player.currentChannel) ? player.vodInfo : null;

  const tracking = useMemo(() => createPlaybackTracking({
    recordEpisodeWatch: library.recordEpisodeWatch,
    stremio: { watch: stremioWatch, account: getStremioAccount },
  }), []);

  useEffect(() => {
    router.configure({
      tracking: () => tracking,
      history,
      prepareAddonPage,
      loadSubtitles,
      stremioWatch,
      dispatch: (name, detail) => window.dispatchEvent(new CustomEvent(name, { detail })),
      focusWindow: () => getCurrentWindow().setFocus(),
    });
    return () => tracking.dispose();
  }, [router, tracking]);

  useEffect(() => provideAddonStreams({
    enabledAddons: pickerAddons, fetchStreams: pickerStreams, extraStreams: { nuvio: nuvioScriptStreams },
  }), []);

  useEffect(() => {
    tracking.update({ item, playing, position: player.position, duration: player.duration });
  }, [tracking, item, playing, player.position, player.duration]);

  // What plays on demand is scrobbled to the linked accounts.
  const scrobbling = useMemo(() => createScrobbleDriver({ scrobbler: getScrobbler() }), []);
  useEffect(() => () => scrobbling.dispose(), [scrobbling]);
  useEffect(() => {
    scrobbling.update({ item, playing, position: player.position, duration: player.duration });
  }, [scrobbling, item, playing, player.position, player.duration]);

  // The cast device: discovery follows the setting, the casting flag the session, and turning casting off ends a
  // session still connected.
  const cast = useRef(INITIAL_CAST_STATE);
  const playingNow = useRef(playing);
  playingNow.current = playing;
  useNativeEvents({
    'cast-status': (payload) => {
      const previous = cast.current;
      cast.current = mirrorCastStatus(previous, payload);
      // The transport controls reach the device exactly while a session runs.
      followCastStatus(payload);
      // A session that just connected takes over what plays here.
      if (castsOnConnect(previous, cast.current, playingNow.current)) {
        cast.current = { ...cast.current, active: true };
        Promise.resolve().then(() => router.castCurrent()).catch((error) => {
          useToastStore.getState().addToast(String(error?.message ?? error), 'error');
        });
      }
    },
  });
  useEffect(() => {
    if (!castEnabled) return undefined;
    quietly(() => invoke('cast_start_discovery'));
    return () => { quietly(() => invoke('cast_stop_discovery')); };
  }, [castEnabled]);
  useEffect(() => {
    if (!castEnabled && cast.current.connected) quietly(() => invoke('cast_disconnect'));
  }, [castEnabled]);
}
