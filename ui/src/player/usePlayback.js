import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { listen as shellListen } from '../shell/event.js';
import { useSettingsStore } from '../settings/store.js';
import { registerOnAppClose, unregisterOnAppClose } from '../platform/closeListener.js';
import { LOADING_CHECK_MS, nextLoadingState, timedOut } from './loadingState.js';
import { recordingNumber } from './onDemand.js';
import { createPlaybackCore } from './playbackCore.js';
import { isJellyfinItem, isTrailerItem } from './watchProgress.js';

const RETRY_EVENT = 'kemra:retry-settings-changed';
const CATCHUP_EVENT = 'kemra:catchup-settings-changed';
// The recorder's notices (a template literal: the text is an event name, not a translation key).
const RECORDER_EVENT = `dvr:event`;
const PLAYER_EVENTS = ['mpv-stream-ended', 'mpv-end-file-error', 'mpv-http-error', 'mpv-error'];
const RETRY_KEYS = ['streamMaxRetries', 'streamWatchdogSeconds', 'useEventBasedReconnect', 'stallDetectionEnabled', 'showLoadingScreen'];
const nothing = () => {};
export const PROGRESS_SAVE_MS = 30_000;
export const RECORDING_TICK_MS = 1000;
const APP_CLOSE = { register: registerOnAppClose, unregister: unregisterOnAppClose };

// Subscribes to native notices while mounted; the handlers come from `handlers()` at each notice.
function useNotices(names, handlers, listen, enabled) {
  const latest = useRef(handlers);
  latest.current = handlers;
  const key = names.join('|');
  useEffect(() => {
    if (!enabled) return undefined;
    let active = true;
    const releases = [];
    for (const name of key.split('|')) {
      Promise.resolve()
        .then(() => listen(name, (event) => latest.current(name, event?.payload)))
        .then((release) => {
          if (active) releases.push(release);
          else release();
        })
        .catch(() => {});
    }
    return () => {
      active = false;
      for (const release of releases) Promise.resolve().then(release).catch(() => {});
    };
  }, [key, listen, enabled]);
}

const pick = (object, keys) => Object.fromEntries(keys.filter((key) => object?.[key] !== undefined).map((key) => [key, object[key]]));

/**
 * The page's one owner of what the main player plays: live channels,
 * on-demand items, catch-up programmes and recordings. `services` are the
 * neighbours it calls (see createPlaybackCore); `mpvListeners` is the player
 * state hook's result; `appClose` {register, unregister} is the window's
 * close hook, which saves the watch progress.
 *
 * Besides the player's state it answers these play operations:
 * - handlePlayChannel(channel, isRecovery, skipPrimary), handleTogglePlay()
 * - handlePlayVod(descriptor, onLoaded) -> true when loaded; patchVodInfo(patch, accepts)
 * - handlePlayCatchup(channel, title, startMs, durationMinutes, description)
 * - handleCatchupSeek(channel, title, startMs, durationMinutes, offsetSeconds, description)
 * - handlePlayRecording({id, file_path, status, program_title, actual_start}, onLoaded)
 * - handleStop(), handleSeek(seconds), seekWithRetry(seconds, label, onDone)
 * - autoSelectSubtitle(tracks?), autoSelectAudio(tracks?), applySubtitleStyle()
 * and `vodLoadingInfo`, the descriptor being opened until playback moves.
 */
export function usePlayback({
  syncMpvGeometry = nothing, notifyMainLoaded = nothing, mpvListeners, services, bridge = globalThis.window?.mpv,
  listen = shellListen, log, appClose = APP_CLOSE,
}) {
  const [view, setView] = useState(() => ({
    currentChannel: null, vodInfo: null, vodLoadingInfo: null, catchupInfo: null, loadingState: 'idle', retryState: null,
    failoverState: null, loadingChannel: false,
  }));
  const listenersRef = useRef(mpvListeners);
  listenersRef.current = mpvListeners;
  const notifyRef = useRef(notifyMainLoaded);
  notifyRef.current = notifyMainLoaded;

  const coreRef = useRef(null);
  if (!coreRef.current) {
    coreRef.current = createPlaybackCore({
      bridge,
      player: () => listenersRef.current,
      services,
      log,
      readSetting: (key) => useSettingsStore.getState()[key],
      publish: setView,
      notifyMainLoaded: (...args) => notifyRef.current(...args),
    });
  }
  const core = coreRef.current;
  useEffect(() => () => core.dispose(), [core]);

  // Retry settings from the store, at mount and on every change, and from their window event.
  useEffect(() => {
    core.applyRetrySettings(pick(useSettingsStore.getState(), RETRY_KEYS));
    const release = useSettingsStore.subscribe((state) => core.applyRetrySettings(pick(state, RETRY_KEYS)));
    const onRetry = (event) => core.applyRetrySettings(event?.detail ?? {}, { announce: true });
    const onIntentionalStop = () => core.handleIntentionalStop();
    const onPopoutClosed = () => core.handlePopoutClosed();
    window.addEventListener(RETRY_EVENT, onRetry);
    window.addEventListener('kemra:intentional-stop', onIntentionalStop);
    window.addEventListener('kemra:popout-closed', onPopoutClosed);
    return () => {
      release();
      window.removeEventListener(RETRY_EVENT, onRetry);
      window.removeEventListener('kemra:intentional-stop', onIntentionalStop);
      window.removeEventListener('kemra:popout-closed', onPopoutClosed);
    };
  }, [core]);

  useEffect(() => {
    const onCatchup = (event) => {
      const detail = event?.detail ?? {};
      if (typeof detail.catchupStartPadding === 'number') log.info(`[Catchup] Start padding updated to ${detail.catchupStartPadding}m`);
      if (typeof detail.catchupEndPadding === 'number') log.info(`[Catchup] End padding updated to ${detail.catchupEndPadding}m`);
      if (typeof detail.catchupContinuePlaying === 'boolean') log.info(`[Catchup] Continue playing updated to ${detail.catchupContinuePlaying}`);
    };
    window.addEventListener(CATCHUP_EVENT, onCatchup);
    return () => window.removeEventListener(CATCHUP_EVENT, onCatchup);
  }, [log]);

  // Player notices that may mean a dead stream (acted on only with event-based reconnect),
  // and those after which the subtitle and audio picks are looked at again.
  const shellPlayer = Boolean(bridge) && bridge.isDesktopShell !== false;
  useNotices(PLAYER_EVENTS, (name) => core.handlePlayerEvent(name), listen, shellPlayer);
  useNotices(['mpv-playback-restart', 'mpv-file-loaded'], (name) => (name === 'mpv-file-loaded'
    ? core.tracks.onFileLoaded() : core.tracks.onPlaybackRestart()), listen, shellPlayer);

  // The loading screen follows the load, the player's state and the error line.
  const { playing, position, pausedForCache, error } = mpvListeners;
  const showLoadingScreen = useSettingsStore((state) => state.showLoadingScreen === true);
  const loadingSinceRef = useRef(Date.now());
  const casting = Boolean(bridge?.getIsCasting?.());
  useEffect(() => {
    const next = nextLoadingState({
      showLoadingScreen, loadingChannel: view.loadingChannel, currentChannel: view.currentChannel, vodInfo: view.vodInfo,
      catchupInfo: view.catchupInfo, casting, error, playing, position, pausedForCache,
    }, view.loadingState);
    if (next !== view.loadingState) core.setLoadingState(next);
  }, [core, showLoadingScreen, view.loadingChannel, view.currentChannel, view.vodInfo, view.catchupInfo, view.loadingState,
    casting, error, playing, position, pausedForCache]);
  useEffect(() => {
    loadingSinceRef.current = Date.now();
    if (view.loadingState === 'idle' || view.loadingState === 'unavailable') return undefined;
    const timer = setInterval(() => {
      if (timedOut(view.loadingState, loadingSinceRef.current, Date.now())) core.setLoadingState('unavailable');
    }, LOADING_CHECK_MS);
    return () => clearInterval(timer);
  }, [core, view.loadingState]);

  // Pending resume and catch-up seeks run once the new stream has a duration and the player is busy.
  const { duration, coreIdle } = mpvListeners;
  useEffect(() => { core.firePendingSeeks(); }, [core, duration, coreIdle]);

  // The opening indicator goes with an error, or once the position moves from where it was first seen.
  const loadingBaseline = useRef(undefined);
  useEffect(() => { loadingBaseline.current = undefined; }, [view.vodLoadingInfo]);
  useEffect(() => {
    if (!view.vodLoadingInfo) return;
    if (error) core.clearVodLoadingInfo();
    else if (loadingBaseline.current === undefined) loadingBaseline.current = position;
    else if (position !== loadingBaseline.current) core.clearVodLoadingInfo();
  }, [core, view.vodLoadingInfo, position, error]);

  // Picks still open are looked for again when playback starts.
  const hasItem = Boolean(view.currentChannel);
  useEffect(() => {
    if (playing && hasItem) core.tracks.resumeIfOpen();
  }, [core, playing, hasItem]);

  // A changed subtitle style reaches the player that plays.
  const subtitleSettings = useSettingsStore((state) => state.subtitleSettings);
  const styledRef = useRef(subtitleSettings);
  useEffect(() => {
    if (styledRef.current === subtitleSettings) return;
    styledRef.current = subtitleSettings;
    if (listenersRef.current.playing) core.applySubtitleStyle();
  }, [core, subtitleSettings]);

  // A recording still being written grows by the second until the recorder reports its end.
  const { vodInfo: item } = view;
  const growingSince = item?.type === 'recording' && item.recordingStatus === 'recording' && item.recordingStart
    ? Number(item.recordingStart) : null;
  useEffect(() => {
    if (growingSince === null) return undefined;
    const tick = () => listenersRef.current.setDuration?.(Math.max(0, Math.floor((Date.now() - growingSince * 1000) / 1000)));
    tick();
    const timer = setInterval(tick, RECORDING_TICK_MS);
    return () => clearInterval(timer);
  }, [growingSince]);
  const playingRecording = recordingNumber(view.currentChannel?.stream_id) !== null;
  useEffect(() => {
    if (!playingRecording) return undefined;
    let active = true;
    let release = null;
    Promise.resolve()
      .then(() => listen(RECORDER_EVENT, (event) => core.handleRecordingEvent(event?.payload)))
      .then((stop) => {
        if (active) release = stop;
        else stop();
      })
      .catch((reason) => log.warn('[Recording] Failed to setup dvr:event listener:', reason));
    return () => {
      active = false;
      if (release) Promise.resolve().then(release).catch(() => {});
    };
  }, [core, listen, log, playingRecording]);

  // The watch progress: at once, every 30 s, when the page unloads and when the window closes.
  const savedItem = item && !isTrailerItem(item) && !isJellyfinItem(item) ? item.url : null;
  const durationKnown = Number(duration) > 0;
  const appCloseRef = useRef(appClose);
  appCloseRef.current = appClose;
  useEffect(() => {
    if (!savedItem || !durationKnown) return undefined;
    const save = () => { core.saveWatchProgress(); };
    save();
    const timer = setInterval(save, PROGRESS_SAVE_MS);
    window.addEventListener('beforeunload', save);
    const close = appCloseRef.current;
    const saveOnClose = () => core.saveWatchProgress();
    close.register(saveOnClose);
    return () => {
      clearInterval(timer);
      window.removeEventListener('beforeunload', save);
      close.unregister(saveOnClose);
    };
  }, [core, savedItem, durationKnown]);

  const handleVolumeChange = useCallback((event) => {
    const value = Number.parseInt(event?.target?.value, 10);
    if (!Number.isFinite(value)) return;
    listenersRef.current.setVolume(value);
    Promise.resolve().then(() => bridge.setVolume(value)).catch(() => {});
  }, [bridge]);
  const handleSetVolume = useCallback((value) => handleVolumeChange({ target: { value: String(Math.round(value)) } }), [handleVolumeChange]);
  const transport = useMemo(() => {
    const quietly = (call) => () => Promise.resolve().then(call).catch(() => undefined);
    return {
      handleToggleMute: quietly(() => bridge.toggleMute()),
      handleCycleSubtitle: quietly(() => bridge.cycleSubtitle()),
      handleCycleAudio: quietly(() => bridge.cycleAudio()),
      handleToggleStats: quietly(() => bridge.toggleStats()),
      handleToggleFullscreen: quietly(() => bridge.toggleFullscreen()),
    };
  }, [bridge]);

  const { currentChannel, vodInfo, catchupInfo, loadingState, retryState, failoverState } = view;
  return {
    mpvReady: mpvListeners.mpvReady,
    playing,
    volume: mpvListeners.volume,
    muted: mpvListeners.muted,
    isAudioOnly: mpvListeners.isAudioOnly === true,
    position,
    duration,
    error,
    currentChannel,
    vodInfo,
    vodLoadingInfo: view.vodLoadingInfo,
    loadingState,
    catchupInfo,
    isCatchup: catchupInfo !== null,
    retryState,
    failoverState,
    volumeDraggingRef: mpvListeners.volumeDraggingRef,
    seekingRef: mpvListeners.seekingRef,
    userPausedRef: core.userPausedRef,
    setError: mpvListeners.setError,
    setPlaying: mpvListeners.setPlaying,
    setPosition: mpvListeners.setPosition,
    setVolume: mpvListeners.setVolume,
    setCurrentChannel: core.setCurrentChannel,
    handlePlayChannel: core.handlePlayChannel,
    handlePlayVod: core.handlePlayVod,
    patchVodInfo: core.patchVodInfo,
    handlePlayCatchup: core.handlePlayCatchup,
    handleCatchupSeek: core.handleCatchupSeek,
    handlePlayRecording: core.handlePlayRecording,
    handleStop: core.handleStop,
    handleSeek: core.handleSeek,
    seekWithRetry: core.seekWithRetry,
    autoSelectSubtitle: core.autoSelectSubtitle,
    autoSelectAudio: core.autoSelectAudio,
    applySubtitleStyle: core.applySubtitleStyle,
    handleTogglePlay: core.handleTogglePlay,
    handleVolumeChange,
    handleSetVolume,
    ...transport,
    syncMpvGeometry,
    notifyMainLoaded,
  };
}
