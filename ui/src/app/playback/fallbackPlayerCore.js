import { useCallback, useRef, useState } from 'react';
import { logPlayback } from './log.js';
import { useNativeEvents } from './nativeEvents.js';

const quietly = (work) => Promise.resolve().then(work).catch(() => undefined);

/**
 * The plain player core used until the full one is provided: loads a channel or
 * item with window.mpv and follows the player's status and end-of-file events.
 */
export function useFallbackPlayerCore({ onEndFile } = {}) {
  const [currentChannel, setCurrentChannel] = useState(null);
  const [vodInfo, setVodInfo] = useState(null);
  const [status, setStatus] = useState({ playing: false, volume: 100, muted: false, position: 0, duration: 0 });
  const [error, setError] = useState(null);
  const userPausedRef = useRef(false);
  const onEndFileRef = useRef(onEndFile);
  onEndFileRef.current = onEndFile;

  useNativeEvents({
    'mpv-status': (payload) => {
      if (!payload || typeof payload !== 'object') return;
      setStatus((previous) => ({
        playing: Boolean(payload.playing),
        volume: Number.isFinite(payload.volume) ? payload.volume : previous.volume,
        muted: Boolean(payload.muted),
        position: Number.isFinite(payload.position) ? payload.position : 0,
        duration: Number.isFinite(payload.duration) ? payload.duration : 0,
      }));
    },
    'mpv-end-file': (payload) => onEndFileRef.current?.(payload ?? {}),
  });

  const load = useCallback(async (url) => {
    setError(null);
    userPausedRef.current = false;
    const answer = await window.mpv.load(url);
    if (answer && answer.success === false) {
      setError(answer.error ?? null);
      logPlayback(`load failed for ${url}: ${answer.error}`);
      return false;
    }
    return true;
  }, []);

  const handlePlayChannel = useCallback(async (channel) => {
    if (!channel?.direct_url) return false;
    setVodInfo(null);
    setCurrentChannel(channel);
    return load(channel.direct_url);
  }, [load]);

  const handlePlayVod = useCallback(async (info, onStarted) => {
    if (!info?.url) return false;
    setCurrentChannel({ stream_id: 'vod', name: info.title ?? '', direct_url: info.url });
    setVodInfo(info);
    const started = await load(info.url);
    if (started) onStarted?.();
    return started;
  }, [load]);

  const patchVodInfo = useCallback((patch, accepts = () => true) => {
    setVodInfo((current) => (current && accepts(current) ? { ...current, ...patch } : current));
  }, []);

  const handleStop = useCallback(async () => {
    setCurrentChannel(null);
    setVodInfo(null);
    await quietly(() => window.mpv.stop());
  }, []);

  const handleTogglePlay = useCallback(async () => {
    if (status.playing) {
      userPausedRef.current = true;
      await quietly(() => window.mpv.pause());
    } else {
      userPausedRef.current = false;
      await quietly(() => window.mpv.resume());
    }
  }, [status.playing]);

  return {
    currentChannel, setCurrentChannel, vodInfo, patchVodInfo, vodLoadingInfo: null, loadingState: null,
    catchupInfo: null, isCatchup: false, retryState: null, failoverState: null, error, setError,
    ...status,
    handlePlayChannel, handlePlayVod, handleStop, handleTogglePlay, userPausedRef,
    handleSeek: (seconds) => quietly(() => window.mpv.seek(seconds)),
    handleSetVolume: (volume) => quietly(() => window.mpv.setVolume(volume)),
    handleToggleMute: () => quietly(() => window.mpv.toggleMute()),
    handleToggleStats: () => quietly(() => window.mpv.toggleStats()),
    handleToggleFullscreen: () => quietly(() => window.mpv.toggleFullscreen()),
    handleCycleSubtitle: () => quietly(() => window.mpv.cycleSubtitle()),
    handleCycleAudio: () => quietly(() => window.mpv.cycleAudio()),
  };
}
