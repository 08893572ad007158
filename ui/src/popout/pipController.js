import { createStore } from 'zustand/vanilla';
import { Bridge } from '../platform/player.js';
import { invoke as shellInvoke } from '../shell/core.js';
import { getCurrentWindow } from '../shell/window.js';

export const PIP_STATE_KEY = 'kemra_pip_state';
export const PIP_DEFAULT_STATE = Object.freeze({ x: null, y: null, width: 480, height: 270 });
export const PIP_RIGHT_GAP = 24;
export const PIP_BOTTOM_GAP = 56;
export const PIP_MIN_SIZE = Object.freeze({ width: 360, height: 203 });
export const NORMAL_MIN_SIZE = Object.freeze({ width: 400, height: 300 });
export const NORMAL_FALLBACK_SIZE = Object.freeze({ width: 1280, height: 800 });
export const PIP_CONTROLS_HIDE_MS = 1000;
const UNMAXIMIZE_SETTLE_MS = 50;

const ASPECT_RATIOS = { '16:9': 16 / 9, '4:3': 4 / 3 };

const usable = (value) => typeof value === 'number' && Number.isFinite(value) && value > 0;
const coordinate = (value) => (typeof value === 'number' && Number.isFinite(value) ? value : null);

/** The width-to-height ratio the window keeps in picture-in-picture, or null for none. */
export async function resolvePipAspectRatio(mode, getProperty = (name) => Bridge.getProperty(name)) {
  if (Object.hasOwn(ASPECT_RATIOS, mode)) return ASPECT_RATIOS[mode];
  if (mode !== 'fit') return null;
  try {
    const aspect = await getProperty('video-params/aspect');
    return usable(aspect) ? aspect : null;
  } catch {
    return null;
  }
}

/** Where and how large the small window was left; the defaults when nothing usable is stored. */
export function loadPipState(storage) {
  try {
    const stored = JSON.parse(storage.getItem(PIP_STATE_KEY));
    if (!stored || typeof stored !== 'object') return { ...PIP_DEFAULT_STATE };
    return {
      x: coordinate(stored.x),
      y: coordinate(stored.y),
      width: usable(stored.width) ? stored.width : PIP_DEFAULT_STATE.width,
      height: usable(stored.height) ? stored.height : PIP_DEFAULT_STATE.height,
    };
  } catch {
    return { ...PIP_DEFAULT_STATE };
  }
}

function savePipState(storage, state) {
  try {
    storage.setItem(PIP_STATE_KEY, JSON.stringify(state));
  } catch {
    // A full or closed storage only forgets the place.
  }
}

const realSleep = (ms) => new Promise((resolve) => { setTimeout(resolve, ms); });

/**
 * Turns the main window into a small always-on-top window in a corner and
 * back (`store`: { pipMode, pipControlsVisible }). The shell reports sizes in
 * logical pixels and positions in physical ones; the stored state is logical.
 */
export function createPipController({
  appWindow = getCurrentWindow(),
  invoke = shellInvoke,
  getProperty = (name) => Bridge.getProperty(name),
  storage = globalThis.localStorage,
  timers = globalThis,
  sleep = realSleep,
  aspectMode = 'fit',
} = {}) {
  const store = createStore(() => ({ pipMode: false, pipControlsVisible: false }));
  let mode = aspectMode;
  let remembered = null;
  let hideTimer = null;
  let lockGeneration = 0;
  let busy = false;

  const stopHideTimer = () => {
    if (hideTimer !== null) timers.clearTimeout(hideTimer);
    hideTimer = null;
  };

  // Only the newest resolution may lock: an older one was overtaken by a
  // mode change or by leaving picture-in-picture.
  async function applyLock() {
    const generation = ++lockGeneration;
    const ratio = await resolvePipAspectRatio(mode, getProperty);
    if (generation !== lockGeneration || !store.getState().pipMode) return;
    await invoke('set_pip_aspect_lock', { ratio }).catch(() => {});
  }

  async function enter() {
    const [maximized, inner, outer, position, onTop, scale] = await Promise.all([
      appWindow.isMaximized(), appWindow.innerSize(), appWindow.outerSize(), appWindow.outerPosition(),
      appWindow.isAlwaysOnTop(), appWindow.scaleFactor(),
    ]);
    remembered = {
      width: inner.width, height: inner.height, x: position.x / scale, y: position.y / scale, maximized, onTop,
    };
    const target = loadPipState(storage);
    let { x, y } = target;
    if (x === null || y === null) {
      const monitor = maximized ? await appWindow.currentMonitor() : null;
      if (monitor?.size) {
        const origin = monitor.position ?? { x: 0, y: 0 };
        x = (origin.x + monitor.size.width) / scale - target.width - PIP_RIGHT_GAP;
        y = (origin.y + monitor.size.height) / scale - target.height - PIP_BOTTOM_GAP;
      } else {
        x = position.x / scale + outer.width - target.width - PIP_RIGHT_GAP;
        y = position.y / scale + outer.height - target.height - PIP_BOTTOM_GAP;
      }
    }
    if (maximized) {
      await appWindow.unmaximize();
      await sleep(UNMAXIMIZE_SETTLE_MS);
    }
    await appWindow.setMinSize(PIP_MIN_SIZE.width, PIP_MIN_SIZE.height);
    await appWindow.setSize(Math.round(target.width), Math.round(target.height));
    await appWindow.setPosition(Math.round(x * scale), Math.round(y * scale));
    await appWindow.setAlwaysOnTop(true);
    await invoke('set_pip_aspect_lock', { ratio: await resolvePipAspectRatio(mode, getProperty) });
    store.setState({ pipMode: true, pipControlsVisible: true });
    await applyLock();
  }

  async function leave() {
    lockGeneration += 1;
    await invoke('set_pip_aspect_lock', { ratio: null }).catch(() => {});
    const [inner, position, scale] = await Promise.all([
      appWindow.innerSize(), appWindow.outerPosition(), appWindow.scaleFactor(),
    ]);
    savePipState(storage, {
      x: Math.round(position.x / scale), y: Math.round(position.y / scale),
      width: Math.round(inner.width), height: Math.round(inner.height),
    });
    await appWindow.setMinSize(NORMAL_MIN_SIZE.width, NORMAL_MIN_SIZE.height);
    await appWindow.setAlwaysOnTop(remembered?.onTop ?? false);
    if (remembered?.maximized) {
      await appWindow.maximize();
    } else if (remembered) {
      await appWindow.setSize(Math.round(remembered.width), Math.round(remembered.height));
      await appWindow.setPosition(Math.round(remembered.x * scale), Math.round(remembered.y * scale));
    } else {
      await appWindow.setSize(NORMAL_FALLBACK_SIZE.width, NORMAL_FALLBACK_SIZE.height);
    }
    stopHideTimer();
    remembered = null;
    store.setState({ pipMode: false, pipControlsVisible: false });
  }

  // A failed window step ends the switch silently; the mode stays as it was.
  async function run(step) {
    if (busy) return;
    busy = true;
    try {
      await step();
    } catch {
      // nothing to tell the user: the window simply keeps its state
    } finally {
      busy = false;
    }
  }

  return {
    store,
    togglePip: () => run(store.getState().pipMode ? leave : enter),
    exitPip: () => run(leave),
    showPipControls() {
      store.setState({ pipControlsVisible: true });
      stopHideTimer();
      hideTimer = timers.setTimeout(() => {
        hideTimer = null;
        store.setState({ pipControlsVisible: false });
      }, PIP_CONTROLS_HIDE_MS);
    },
    setAspectMode(next) {
      if (next === mode) return;
      mode = next;
      if (store.getState().pipMode) applyLock();
    },
    dispose() {
      stopHideTimer();
      lockGeneration += 1;
    },
  };
}
