import { useCallback, useEffect, useRef, useState } from 'react';

// After a channel change: the channel info overlay for a few seconds, and
// with `transparentGuideOnZap` the transparent guide for the auto-hide time
// plus one second.
export const CHANNEL_INFO_FLASH_MS = 4000;

const isVodOrRecording = (channel) => channel?.stream_id === 'vod' || String(channel?.stream_id ?? '').startsWith('recording_');

/** Whether the channel info overlay shows. */
export function channelInfoVisible({
  enabled, channel, flashing, showControls, pipMode, activeView, guideTransparent, zapActive,
}) {
  if (!enabled || !channel || isVodOrRecording(channel) || pipMode) return false;
  if (activeView === 'sports') return false;
  if (activeView === 'guide' && !(guideTransparent && zapActive)) return false;
  return Boolean(showControls || flashing);
}

/** Whether a channel step flashes: outside the guide and sports, or in the transparent guide's zap. */
export const stepFlashes = ({ activeView, guideTransparent, zapActive }) => (activeView !== 'guide' && activeView !== 'sports')
  || (activeView === 'guide' && guideTransparent && zapActive);

export function useZapFlashes({ enabled, autohideSeconds, channelId, activeView, changeView, setGuideTransparent }) {
  const [zapActive, setZapActive] = useState(false);
  const [infoFlash, setInfoFlash] = useState(false);
  const zapTimer = useRef(null);
  const infoTimer = useRef(null);
  const latest = useRef({});
  latest.current = { enabled, autohideSeconds, changeView, setGuideTransparent };

  const endZap = useCallback(() => {
    clearTimeout(zapTimer.current);
    zapTimer.current = null;
    setZapActive(false);
  }, []);

  const flashZap = useCallback(() => {
    const { enabled: on, autohideSeconds: seconds } = latest.current;
    if (!on) return;
    clearTimeout(zapTimer.current);
    setZapActive(true);
    latest.current.setGuideTransparent(true);
    latest.current.changeView('guide');
    const hold = ((Number(seconds) > 0 ? Number(seconds) : 3) + 1) * 1000;
    zapTimer.current = setTimeout(() => {
      zapTimer.current = null;
      setZapActive(false);
      latest.current.changeView('none');
    }, hold);
  }, []);

  // Leaving the guide in between ends the zap.
  useEffect(() => {
    if (activeView !== 'guide' && zapTimer.current) endZap();
  }, [activeView, endZap]);

  // Every channel change shows the channel info for a few seconds.
  useEffect(() => {
    if (!channelId) return undefined;
    setInfoFlash(true);
    clearTimeout(infoTimer.current);
    infoTimer.current = setTimeout(() => setInfoFlash(false), CHANNEL_INFO_FLASH_MS);
    return () => clearTimeout(infoTimer.current);
  }, [channelId]);

  useEffect(() => () => clearTimeout(zapTimer.current), []);

  return { zapActive, infoFlash, flashZap };
}
