import { useCallback, useEffect, useRef, useState } from 'react';
import { useSettingsStore } from '../../settings/store.js';
import { fetchIntroSegment, resolveIntroLookupIds } from './introLookup.js';
import { defaultIntroLookups } from './introServices.js';

export const DEFAULT_SKIP_TIMER_SECONDS = 10;
const TICK_MS = 1000;

/** The countdown length: a number of at least 3 seconds, else the default. */
export function skipTimerSeconds(value, fallback = DEFAULT_SKIP_TIMER_SECONDS) {
  const number = Number(value);
  return typeof value === 'number' && Number.isFinite(number) && number >= 3 ? number : fallback;
}

function readSkipSettings(current = { timer: DEFAULT_SKIP_TIMER_SECONDS, autoSkip: false }, source = useSettingsStore.getState()) {
  return {
    timer: Object.hasOwn(source, 'skipIntroTimerSeconds') ? skipTimerSeconds(source.skipIntroTimerSeconds, current.timer) : current.timer,
    autoSkip: Object.hasOwn(source, 'skipIntroAutoSkip') ? Boolean(source.skipIntroAutoSkip) : current.autoSkip,
  };
}

const itemKey = (vodInfo) => (vodInfo ? (vodInfo.mediaId ?? vodInfo.url ?? null) : null);

/**
 * Offers a jump past a series episode's intro, or makes it once per item
 * when automatic skipping is on. `seek`, `lookups` and `fetchSegment` are
 * injectable for tests.
 */
export function useSkipIntro({
  vodInfo, playing, position, stremioEpisodeRef,
  seek = (seconds) => window.mpv?.seek(seconds),
  lookups = defaultIntroLookups,
  fetchSegment = fetchIntroSegment,
}) {
  const [settings, setSettings] = useState(() => readSkipSettings());
  const [segment, setSegment] = useState(null);
  const [showButton, setShowButton] = useState(false);
  const [countdown, setCountdown] = useState(settings.timer);
  const flags = useRef({ dismissed: false, autoDone: false, looking: false, showing: false });
  const timer = useRef(null);
  const key = itemKey(vodInfo);
  const latest = useRef({ seek });
  latest.current.seek = seek;

  const stopTimer = useCallback(() => {
    clearInterval(timer.current);
    timer.current = null;
  }, []);
  const hide = useCallback(() => {
    flags.current.showing = false;
    setShowButton(false);
  }, []);

  useEffect(() => {
    const onChange = (event) => setSettings((current) => readSkipSettings(current, event.detail ?? {}));
    window.addEventListener('kemra:skip-intro-settings-changed', onChange);
    return () => window.removeEventListener('kemra:skip-intro-settings-changed', onChange);
  }, []);

  // A new item forgets everything of the last one.
  useEffect(() => {
    flags.current = { dismissed: false, autoDone: false, looking: false, showing: false };
    setSegment(null);
    setShowButton(false);
    setCountdown(settings.timer);
    stopTimer();
    // The timer length is read when the button shows; a changed setting alone starts nothing over.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key, stopTimer]);

  useEffect(() => stopTimer, [stopTimer]);

  const isSeries = vodInfo?.type === 'series';
  useEffect(() => {
    if (!isSeries || !playing || segment || flags.current.looking) return undefined;
    const state = flags.current;
    state.looking = true;
    (async () => {
      const ids = await resolveIntroLookupIds(vodInfo, stremioEpisodeRef, lookups);
      const found = ids.imdbId && ids.season && ids.episode ? await fetchSegment(ids.imdbId, ids.season, ids.episode) : null;
      // The answer belongs to the item, not to the play state: playback that stalls
      // while the lookup runs must not lose it. A new item replaces `flags.current`.
      if (found && flags.current === state) setSegment(found);
    })().catch(() => {});
    return undefined;
    // One lookup per item: the key stands for the descriptor.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key, isSeries, playing, segment]);

  useEffect(() => {
    if (!playing || !segment) return;
    const at = Number(position) || 0;
    const state = flags.current;
    if (at >= segment.end) {
      if (state.showing) hide();
      stopTimer();
      return;
    }
    if (at < segment.start) return;
    if (settings.autoSkip) {
      if (!state.autoDone) {
        state.autoDone = true;
        state.dismissed = true;
        latest.current.seek(segment.end);
      }
      return;
    }
    if (state.dismissed || state.showing) return;
    state.showing = true;
    setShowButton(true);
    setCountdown(settings.timer);
    stopTimer();
    timer.current = setInterval(() => {
      setCountdown((current) => {
        if (current - 1 >= 1) return current - 1;
        stopTimer();
        state.dismissed = true;
        hide();
        return 0;
      });
    }, TICK_MS);
  }, [playing, position, segment, settings, hide, stopTimer]);

  const handleSkip = useCallback(() => {
    flags.current.dismissed = true;
    hide();
    stopTimer();
    if (segment) latest.current.seek(segment.end);
  }, [segment, hide, stopTimer]);

  return { showButton, countdown, handleSkip };
}
