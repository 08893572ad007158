import { useCallback, useEffect, useRef, useState } from 'react';
import { listen as shellListen } from '../shell/event.js';
import { mapBackendError } from '../i18n/mapBackendError.js';
import { debugLog } from '../platform/debug.js';
import { readStoredVolume } from '../platform/player.js';
import { audioOnlyReading, createAudioOnlyDetector } from './audioOnly.js';

export const DEFAULT_TIMESHIFT_CACHE_BYTES = 268435456;
export const NOT_AVAILABLE_TEXT = 'MPV API not available';
const KEPT_ERRORS = ['HTTP Error', 'Access Denied', 'Stream Not Found', 'Stream Error:'];
const EVENTS = ['mpv-ready', 'mpv-status', 'mpv-error', 'mpv-http-error', 'mpv-end-file-error', 'mpv-end-file'];

const translated = (translate, payload) => translate(payload) || payload;

/**
 * The page's mirror of the main player: starts it once the settings are
 * loaded and turns its notices into state.
 */
export function usePlayerState({
  settingsLoaded = false, timeshiftEnabled = true, timeshiftCacheBytes = DEFAULT_TIMESHIFT_CACHE_BYTES,
  onEndFile, onReady, bridge = globalThis.window?.mpv, listen = shellListen, translate = mapBackendError,
  log = debugLog,
} = {}) {
  const [mpvReady, setMpvReady] = useState(false);
  const [playing, setPlaying] = useState(false);
  const [volume, setVolumeState] = useState(() => readStoredVolume() ?? 100);
  const [muted, setMuted] = useState(false);
  const [position, setPosition] = useState(0);
  const [duration, setDuration] = useState(0);
  const [error, setError] = useState(null);
  const [pausedForCache, setPausedForCache] = useState(false);
  const [coreIdle, setCoreIdle] = useState(true);
  const [isAudioOnly, setIsAudioOnly] = useState(false);
  const volumeDraggingRef = useRef(false);
  const seekingRef = useRef(false);
  const volumeSyncedRef = useRef(false);
  const suppressUntilRef = useRef(0);
  const ignoreHttpErrorsRef = useRef(false);
  const initRequestedRef = useRef(false);
  const detectorRef = useRef(createAudioOnlyDetector());
  const lastDecisionRef = useRef(false);
  const latest = useRef({});
  latest.current = { volume, error, bridge, translate, onEndFile, onReady, timeshiftEnabled, timeshiftCacheBytes, log };

  const setVolume = useCallback((value) => {
    setVolumeState((previous) => {
      const next = typeof value === 'function' ? value(previous) : value;
      try {
        globalThis.localStorage?.setItem('kemra_volume', String(next));
      } catch {
        // the settings keep it too
      }
      Promise.resolve()
        .then(() => globalThis.window?.storage?.updateSettings?.({ savedVolume: next }))
        .catch(() => {});
      return next;
    });
  }, []);

  const suppressStatusUpdates = useCallback((ms) => {
    suppressUntilRef.current = Date.now() + ms;
    detectorRef.current.reset();
    lastDecisionRef.current = false;
    setIsAudioOnly(false);
  }, []);

  const handlers = useRef(null);
  handlers.current = {
    'mpv-ready': (payload) => {
      const ready = payload === true;
      setMpvReady(ready);
      if (!ready) return;
      Promise.resolve().then(() => latest.current.bridge?.setVolume(latest.current.volume)).catch(() => {});
      volumeSyncedRef.current = true;
      latest.current.onReady?.();
    },
    'mpv-status': (status) => {
      if (!status || typeof status !== 'object') return;
      if (Date.now() < suppressUntilRef.current) {
        if (status.position !== 0) return;
        suppressUntilRef.current = 0;
      }
      if (status.playing !== undefined) setPlaying(status.playing);
      if (status.muted !== undefined) setMuted(status.muted);
      if (status.pausedForCache !== undefined) setPausedForCache(status.pausedForCache);
      if (status.coreIdle !== undefined) setCoreIdle(status.coreIdle);
      if (typeof status.volume === 'number' && !volumeDraggingRef.current) {
        const stored = readStoredVolume() ?? 100;
        // Before the saved volume reaches the player it reports its own default.
        if (!(volumeSyncedRef.current === false && status.volume === 100 && stored !== 100)) {
          volumeSyncedRef.current = true;
          setVolumeState(status.volume);
        }
      }
      if (typeof status.position === 'number' && !seekingRef.current) setPosition(status.position);
      const reading = audioOnlyReading(status);
      if (reading === null) detectorRef.current.reset();
      const decision = reading === null ? undefined : detectorRef.current.push(reading);
      if (decision !== undefined && decision !== lastDecisionRef.current) {
        lastDecisionRef.current = decision;
        setIsAudioOnly(decision);
        const what = decision ? 'Audio-only stream: audio visualiser available' : 'Video stream: audio visualiser hidden';
        latest.current.log.info(`[Playback] ${what} (vid=${JSON.stringify(status.videoTrackId ?? null)}, format=${JSON.stringify(status.videoFormat ?? null)})`);
      }
      if (typeof status.duration === 'number') setDuration((known) => (status.duration === 0 && known > 0 ? known : status.duration));
      if (status.playing === true && status.position > 0) setError(null);
    },
    'mpv-error': (payload) => {
      const message = translated(latest.current.translate, payload);
      setError((current) => {
        const keep = typeof current === 'string' && current !== '' && current !== message
          && KEPT_ERRORS.some((marker) => current.includes(marker));
        return keep ? current : message;
      });
    },
    'mpv-http-error': (payload) => {
      if (ignoreHttpErrorsRef.current) return;
      setError(translated(latest.current.translate, payload));
    },
    'mpv-end-file-error': (payload) => {
      setError((current) => (current ? current : translated(latest.current.translate, payload)));
    },
    'mpv-end-file': (payload) => latest.current.onEndFile?.(payload),
  };

  useEffect(() => {
    if (!settingsLoaded) return undefined;
    if (!bridge || bridge.isDesktopShell === false) {
      setError(NOT_AVAILABLE_TEXT);
      return undefined;
    }
    let active = true;
    const releases = [];
    (async () => {
      for (const name of EVENTS) {
        try {
          const release = await listen(name, (event) => handlers.current[name](event?.payload));
          if (active) releases.push(release);
          else await release();
        } catch {
          // a notice that cannot be followed leaves that part of the mirror still
        }
      }
      if (!active || initRequestedRef.current) return;
      initRequestedRef.current = true;
      const { timeshiftEnabled: cacheOn, timeshiftCacheBytes: bytes } = latest.current;
      await Promise.resolve().then(() => bridge.initMpv(cacheOn, bytes)).catch((reason) => {
        latest.current.log.warn('[Playback] Player start failed:', reason);
      });
    })();
    return () => {
      active = false;
      for (const release of releases) Promise.resolve().then(release).catch(() => {});
    };
  }, [settingsLoaded, bridge, listen]);

  useEffect(() => {
    if (!mpvReady || !timeshiftCacheBytes) return;
    for (const name of ['demuxer-max-back-bytes', 'demuxer-max-bytes']) {
      Promise.resolve().then(() => bridge?.setProperty(name, timeshiftCacheBytes)).catch(() => {});
    }
  }, [mpvReady, timeshiftCacheBytes, bridge]);

  return {
    mpvReady, playing, volume, muted, position, duration, error, pausedForCache, coreIdle, isAudioOnly, setIsAudioOnly,
    volumeDraggingRef, seekingRef, setError, setPlaying, setPosition, setVolume, setMuted, setDuration, setMpvReady,
    setIgnoreHttpErrors: useCallback((on) => { ignoreHttpErrorsRef.current = Boolean(on); }, []),
    isIgnoringHttpErrors: useCallback(() => ignoreHttpErrorsRef.current, []),
    suppressStatusUpdates,
  };
}

/** The same hook under the name the app root's description uses. */
export const useMpvListeners = usePlayerState;
