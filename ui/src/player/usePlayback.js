import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { listen as shellListen } from '../shell/event.js';
import { useSettingsStore } from '../settings/store.js';
import { LOADING_CHECK_MS, nextLoadingState, timedOut } from './loadingState.js';
import { createPlaybackCore } from './playbackCore.js';

const RETRY_EVENT = 'kemra:retry-settings-changed';
const CATCHUP_EVENT = 'kemra:catchup-settings-changed';
const PLAYER_EVENTS = ['mpv-stream-ended', 'mpv-end-file-error', 'mpv-http-error', 'mpv-error'];
const RETRY_KEYS = ['streamMaxRetries', 'streamWatchdogSeconds', 'useEventBasedReconnect', 'stallDetectionEnabled', 'showLoadingScreen'];
const nothing = () => {};

const pick = (object, keys) => Object.fromEntries(keys.filter((key) => object?.[key] !== undefined).map((key) => [key, object[key]]));

/**
 * The page's one owner of what the main player plays. `services` are the
 * neighbours it calls (see createPlaybackCore); `mpvListeners` is the player
 * state hook's result.
 */
export function usePlayback({
  syncMpvGeometry = nothing, notifyMainLoaded = nothing, mpvListeners, services, bridge = globalThis.window?.mpv,
  listen = shellListen, log,
}) {
  const [view, setView] = useState(() => ({
    currentChannel: null, vodInfo: null, catchupInfo: null, loadingState: 'idle', retryState: null, failoverState: null,
    loadingChannel: false,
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

  // Player notices that may mean a dead stream (acted on only with event-based reconnect).
  useEffect(() => {
    if (!bridge || bridge.isDesktopShell === false) return undefined;
    let active = true;
    const releases = [];
    for (const name of PLAYER_EVENTS) {
      Promise.resolve()
        .then(() => listen(name, () => core.handlePlayerEvent(name)))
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
  }, [core, bridge, listen]);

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
      handleSeek: (seconds) => Promise.resolve().then(() => bridge.seek(seconds)).catch(() => undefined),
    };
  }, [bridge]);

  const { currentChannel, vodInfo, catchupInfo, loadingState, retryState, failoverState } = view;
  return {
    mpvReady: mpvListeners.mpvReady,
    playing,
    volume: mpvListeners.volume,
    muted: mpvListeners.muted,
    position,
    duration: mpvListeners.duration,
    error,
    currentChannel,
    vodInfo,
    vodLoadingInfo: null,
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
    handleStop: core.handleStop,
    handleTogglePlay: core.handleTogglePlay,
    handleVolumeChange,
    handleSetVolume,
    ...transport,
    syncMpvGeometry,
    notifyMainLoaded,
  };
}
