import { createStore } from 'zustand/vanilla';
import { Bridge } from '../platform/player.js';
import { debugLog } from '../platform/debug.js';
import { listen as shellListen } from '../shell/event.js';
import { useSettingsStore } from '../settings/store.js';
import { redactText } from '../text/redact.js';

export const POPOUT_OPENED_EVENT = 'popout-opened';
export const POPOUT_CLOSED_EVENT = 'popout-closed';
export const PAGE_POPOUT_CLOSED_EVENT = 'kemra:popout-closed';
export const INTENTIONAL_STOP_EVENT = 'kemra:intentional-stop';

const ignoreErrors = async (call) => {
  try {
    await call();
  } catch {
    // Steering calls never disturb the caller.
  }
};

async function defaultResolvePlayUrl(sourceId, url) {
  const { resolvePlayUrl } = await import('../sources/index.js');
  return resolvePlayUrl(sourceId, url);
}

/** The address and user agent of what the pop-out shows: a channel or an on-demand item. */
function resolveItem(item, resolvePlayUrl) {
  if (item?.type === 'vod') return resolvePlayUrl(item.info?.source_id ?? '', item.info?.url);
  return resolvePlayUrl(item?.channel?.source_id, item?.channel?.direct_url);
}

// One mpv option line: a line break inside would split it into two options.
const userAgentLine = (userAgent) => `--user-agent=${String(userAgent).replace(/[\r\n]+/g, ' ')}`;

function withUserAgent(params, userAgent) {
  if (!userAgent) return params;
  return params ? `${params}\n${userAgentLine(userAgent)}` : userAgentLine(userAgent);
}

/**
 * The page side of the pop-out player: opens a channel or an on-demand item in
 * it, swaps what it plays, closes and steers it, and tracks whether it is open
 * and what it shows (`store`: { isOpen, content, isLoading }).
 */
export function createPopoutController({
  bridge = Bridge,
  listen = shellListen,
  getSettings = () => useSettingsStore.getState(),
  resolvePlayUrl = defaultResolvePlayUrl,
  log = debugLog,
  target = window,
} = {}) {
  const store = createStore(() => ({ isOpen: false, content: null, isLoading: false }));
  const set = (patch) => store.setState(patch);
  const releases = [];
  let disposed = false;

  const subscribe = async (event, handler) => {
    try {
      const release = await listen(event, handler);
      if (disposed) await release();
      else releases.push(release);
    } catch (error) {
      log.warn('[Popout] Could not listen to', event, error);
    }
  };
  const ready = Promise.all([
    subscribe(POPOUT_OPENED_EVENT, () => set({ isOpen: true })),
    subscribe(POPOUT_CLOSED_EVENT, () => {
      set({ isOpen: false, content: null, isLoading: false });
      target.dispatchEvent(new CustomEvent(PAGE_POPOUT_CLOSED_EVENT));
    }),
  ]);

  // The agent goes first, so not even the first request carries mpv's own.
  async function loadInOpenPopout(url, userAgent) {
    if (userAgent) await ignoreErrors(() => bridge.popoutSetProperty('user-agent', userAgent));
    await bridge.popoutLoad(url);
  }

  async function stopMainPlayer(options) {
    const stopMain = options?.stopMain ?? (getSettings().popoutStopMain ?? true);
    if (!stopMain) return;
    target.dispatchEvent(new CustomEvent(INTENTIONAL_STOP_EVENT));
    await ignoreErrors(() => bridge.stop());
  }

  async function openPopout(item, options = undefined) {
    set({ isLoading: true });
    try {
      const { url, userAgent } = await resolveItem(item, resolvePlayUrl);
      const settings = getSettings();
      const params = settings.popoutMpvParamsEnabled === true ? String(settings.popoutMpvParams ?? '') : '';
      if (store.getState().isOpen) {
        log.info('[Popout] Already open, swapping to new URL');
        await loadInOpenPopout(url, userAgent);
        set({ content: item, isLoading: false });
      } else {
        log.info('[Popout] Opening popout with URL:', redactText(url));
        await bridge.popoutOpen(url, settings.popoutAlwaysOnTop === true, withUserAgent(params, userAgent));
        set({ content: item, isOpen: true, isLoading: false });
      }
    } catch (error) {
      log.warn('[Popout] Failed to open:', error);
      set({ isLoading: false });
      return;
    }
    await stopMainPlayer(options);
  }

  async function swap(item, failure) {
    if (!store.getState().isOpen) {
      await openPopout(item);
      return;
    }
    set({ isLoading: true });
    try {
      const { url, userAgent } = await resolveItem(item, resolvePlayUrl);
      await loadInOpenPopout(url, userAgent);
      set({ content: item });
    } catch (error) {
      log.warn(failure, error);
    } finally {
      set({ isLoading: false });
    }
  }

  async function closePopout() {
    try {
      await bridge.popoutClose();
    } finally {
      set({ isOpen: false, content: null, isLoading: false });
    }
  }

  return {
    store,
    ready,
    openPopout,
    swapChannel: (channel) => swap({ type: 'channel', channel }, '[Popout] Failed to swap channel:'),
    swapVod: (info) => swap({ type: 'vod', info }, '[Popout] Failed to swap VOD:'),
    closePopout,
    togglePause: () => ignoreErrors(() => bridge.popoutTogglePause()),
    stopPlayback: () => ignoreErrors(() => bridge.popoutStop()),
    toggleFullscreen: () => ignoreErrors(() => bridge.popoutToggleFullscreen()),
    setPopoutVolume: (volume) => ignoreErrors(() => bridge.popoutSetProperty('volume', volume)),
    setPopoutMuted: (muted) => ignoreErrors(() => bridge.popoutSetProperty('mute', muted)),
    seekPopout: (seconds) => ignoreErrors(() => bridge.popoutSeek(seconds)),
    setAlwaysOnTop: (onTop) => ignoreErrors(() => bridge.popoutSetAlwaysOnTop(onTop)),
    dispose() {
      disposed = true;
      for (const release of releases.splice(0)) release().catch(() => {});
    },
  };
}
