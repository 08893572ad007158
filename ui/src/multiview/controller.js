import {
  SLOT_IDS, emptySlot, fallbackGeometry, isEngine, isLayout, physicalRect, visibleSlotIds, ENGINE_STORAGE_KEY,
} from './layouts.js';

// The multiview state: layout, viewer slots, engine and the main channel, with
// every operation on them. Delayed steps (re-placing the main player, a
// reload's return, refills, re-sends, the restore's waits) carry a token of the
// generations they were planned in; a later layout switch, a stop or a new
// channel in their slot, or the end of the page's life makes them stale, and a
// stale step does nothing.

export const PLACE_AGAIN_MS = 100;
export const RELOAD_GAP_MS = 150;
export const SWAP_PLACE_MS = Object.freeze([300, 900, 1800, 3000]);
export const REFILL_DELAY_MS = 300;
export const REFILL_GAP_MS = 200;
export const RESEND_DELAY_MS = 300;
export const RESEND_GAP_MS = Object.freeze({ hls: 50, mpv_canvas: 300 });
export const RESTORE_MAIN_MS = 500;
export const RESTORE_SLOTS_MS = 300;
export const RESTORE_GAP_MS = 50;

// Runs a shell call at once; its failure, thrown or rejected, is dropped.
function quietly(work) {
  try {
    Promise.resolve(work()).catch(() => undefined);
  } catch {
    // multiview calls never fail their caller
  }
}
const ZERO = { x: 0, y: 0, width: 0, height: 0 };
const copyChannel = (channel) => (channel
  ? { channelName: channel.channelName ?? null, channelUrl: channel.channelUrl ?? null, sourceName: channel.sourceName ?? null }
  : null);

function readEngine(storage) {
  try {
    const stored = storage?.getItem(ENGINE_STORAGE_KEY);
    return isEngine(stored) ? stored : 'hls';
  } catch {
    return 'hls';
  }
}

/**
 * deps: invoke(cmd, args), setProperty(name, value), storage (local storage),
 * win (window: devicePixelRatio, inner size), doc (document),
 * clearSubtitleChoice(), placementAllowed() (whether the main player is the
 * layer's to place).
 */
export function createMultiview(deps) {
  const { invoke, setProperty, storage, win = globalThis.window, doc = globalThis.document } = deps;
  const placementAllowed = deps.placementAllowed ?? (() => true);
  let state = { layout: 'main', slots: SLOT_IDS.map(emptySlot), engineMode: readEngine(storage), mainChannel: null };
  const listeners = new Set();
  const timers = new Set();
  const generations = { layout: 0, engine: 0, slots: { 2: 0, 3: 0, 4: 0 } };
  let disposed = false;

  const set = (patch) => {
    state = { ...state, ...patch };
    for (const listener of [...listeners]) listener();
  };
  const slot = (id) => state.slots.find((entry) => entry.id === id) ?? null;
  const putSlot = (id, record) => set({ slots: state.slots.map((entry) => (entry.id === id ? { ...record, id } : entry)) });
  const canvas = () => state.engineMode === 'mpv_canvas';
  const command = (cmd, args) => quietly(() => invoke(cmd, args));

  const token = () => ({ layout: generations.layout, engine: generations.engine, slots: { ...generations.slots } });
  const current = (planned, id) => !disposed && planned.layout === generations.layout
    && (id === undefined || planned.slots[id] === generations.slots[id]);
  const touchSlot = (id) => { generations.slots[id] += 1; };
  /** Runs `step` after `ms` unless `planned` (for slot `id`) has gone stale by then. */
  const later = (ms, planned, step, id) => {
    const timer = setTimeout(() => {
      timers.delete(timer);
      if (current(planned, id)) step();
    }, ms);
    timers.add(timer);
  };
  const cancelPending = () => {
    for (const timer of timers) clearTimeout(timer);
    timers.clear();
  };

  const applyPlacementProperties = (layout) => {
    const put = (name, value) => quietly(() => setProperty(name, value));
    if (layout === 'main') {
      put('keepaspect', true);
      for (const name of ['video-zoom', 'video-align-x', 'video-align-y']) put(name, 0);
      return;
    }
    for (const name of ['video-zoom', 'video-align-x', 'video-align-y']) put(name, 0);
    put('keepaspect', layout !== '2x2');
  };

  const sizedRect = (selector) => {
    const element = doc?.querySelector?.(selector);
    if (!element) return null;
    const rect = element.getBoundingClientRect();
    return rect.width > 0 && rect.height > 0 ? rect : null;
  };

  const api = {
    getState: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    token,
    current,
    later,

    setEngineMode(mode) {
      if (!isEngine(mode)) return;
      const leaving = state.engineMode === 'mpv_canvas' && mode !== 'mpv_canvas';
      if (mode !== state.engineMode) generations.engine += 1;
      try {
        storage?.setItem(ENGINE_STORAGE_KEY, mode);
      } catch {
        // a full local storage only forgets the choice
      }
      if (leaving) command('multiview_canvas_stop_all');
      set({ engineMode: mode });
    },

    syncMpvGeometry(layout = state.layout) {
      if (disposed || !placementAllowed()) return;
      const ratio = win?.devicePixelRatio || 1;
      let rect = { ...ZERO };
      if (layout !== 'main') {
        const element = doc?.querySelector?.('.layout-mpv-placeholder');
        rect = element ? physicalRect(element.getBoundingClientRect(), ratio)
          : fallbackGeometry(layout, win?.innerWidth ?? 0, win?.innerHeight ?? 0, ratio);
      }
      applyPlacementProperties(layout);
      command('mpv_set_geometry', rect.width > 0 && rect.height > 0 ? rect : { ...ZERO });
    },

    switchLayout(layout) {
      if (!isLayout(layout)) return;
      generations.layout += 1;
      cancelPending();
      if (layout === 'main') {
        if (canvas()) command('multiview_canvas_stop_all');
        set({ slots: SLOT_IDS.map(emptySlot) });
      } else if (layout === 'pip' || layout === 'sbs') {
        for (const id of [3, 4]) {
          if (canvas() && slot(id)?.active) command('multiview_canvas_stop', { slotId: id });
          putSlot(id, emptySlot(id));
        }
      }
      set({ layout });
      api.syncMpvGeometry(layout);
      later(PLACE_AGAIN_MS, token(), () => api.syncMpvGeometry(layout));
    },

    sendToSlot(id, channelName, channelUrl, sourceName = null) {
      if (!SLOT_IDS.includes(id)) return;
      touchSlot(id);
      putSlot(id, { channelName: channelName ?? null, channelUrl: channelUrl ?? null, sourceName: sourceName ?? null, active: true });
    },

    stopSlot(id) {
      if (!SLOT_IDS.includes(id)) return;
      touchSlot(id);
      if (canvas()) command('multiview_canvas_stop', { slotId: id });
      putSlot(id, emptySlot(id));
    },

    reloadSlot(id) {
      const entry = slot(id);
      if (!entry?.channelUrl || !entry.channelName) return;
      touchSlot(id);
      const again = { ...entry, active: true };
      putSlot(id, { ...entry, channelUrl: null, active: false });
      later(RELOAD_GAP_MS, token(), () => putSlot(id, again), id);
    },

    setSlotProperty(id, property, value) {
      if (canvas()) command('multiview_canvas_set_property', { slotId: id, property, value });
    },

    notifyMainLoaded(channelName, channelUrl, sourceName = null) {
      set({ mainChannel: { channelName: channelName ?? null, channelUrl: channelUrl ?? null, sourceName: sourceName ?? null } });
    },

    loadMain(url) {
      command('mpv_load', { url });
    },

    setMainChannel(channel) {
      set({ mainChannel: copyChannel(channel) });
    },

    /** Re-places the main player over whichever main cell is drawn now. */
    placeMainAfterSwap() {
      if (disposed) return;
      if (doc?.querySelector?.('.layout-mpv-placeholder') && sizedRect('.layout-mpv-placeholder')) {
        api.syncMpvGeometry();
        return;
      }
      const other = sizedRect('.sports-mv-main') ?? sizedRect('.sports-preview-pane');
      if (other) command('mpv_set_geometry', physicalRect(other, win?.devicePixelRatio || 1));
    },

    /**
     * The viewer in slot `id` goes to the main player and the main channel to
     * the viewer. With `loadMain` false the caller has the main player load it.
     */
    swapWithMain(id, slots = state.slots, { loadMain = true } = {}) {
      const entry = slots?.find?.((candidate) => candidate.id === id) ?? slot(id);
      if (!entry?.channelUrl) return false;
      const oldMain = copyChannel(state.mainChannel);
      deps.clearSubtitleChoice?.();
      if (loadMain) command('mpv_load', { url: entry.channelUrl });
      touchSlot(id);
      set({ mainChannel: copyChannel(entry) });
      if (oldMain?.channelUrl) {
        putSlot(id, { ...oldMain, active: true });
      } else {
        if (canvas()) command('multiview_canvas_stop', { slotId: id });
        putSlot(id, emptySlot(id));
      }
      api.placeMainAfterSwap();
      const planned = token();
      for (const ms of SWAP_PLACE_MS) later(ms, planned, () => api.placeMainAfterSwap());
      return true;
    },

    dispose() {
      disposed = true;
      cancelPending();
      listeners.clear();
    },
  };
  return api;
}

/**
 * Saving the multiview state between runs and bringing it back. `options()`
 * answers the current {enabled, reopenLastOnStartup, initialSavedState,
 * onLoadMainChannel}; `writeSaved(state)` stores a saved state.
 */
export function createPersistence(multiview, options, writeSaved) {
  let saved = options().initialSavedState ?? null;
  let restoreSettled = false;
  let restoredOnce = false;
  let restoring = false;
  const listeners = new Set();
  const tell = () => { for (const listener of [...listeners]) listener(); };
  const setRestoring = (on) => {
    if (restoring === on) return;
    restoring = on;
    tell();
  };

  const snapshot = () => {
    const { layout, engineMode, mainChannel, slots } = multiview.getState();
    return { layout, engineMode, mainChannel: copyChannel(mainChannel), slots: slots.map((entry) => ({ ...entry })) };
  };

  /** Merges the state now into the saved one; slots in `replaced` take their present record even when empty. */
  const save = (replaced = []) => {
    if (!options().enabled) return;
    const now = snapshot();
    const before = saved ?? {};
    const kept = Array.isArray(before.slots) ? before.slots : [];
    const slots = now.slots.map((entry) => {
      if (entry.active || replaced.includes(entry.id)) return entry;
      return kept.find((old) => old?.id === entry.id) ?? entry;
    });
    saved = { layout: now.layout, engineMode: now.engineMode, mainChannel: now.mainChannel ?? before.mainChannel ?? null, slots };
    quietly(() => writeSaved(saved));
  };

  const savedSlots = (state) => (Array.isArray(state?.slots) ? state.slots : [])
    .filter((entry) => entry?.active && entry.channelUrl);

  const api = {
    isRestoring: () => restoring,
    savedState: () => saved,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    saveLayoutState: () => save(),

    switchLayout(layout) {
      if (!isLayout(layout)) return;
      save();
      setRestoring(false);
      multiview.switchLayout(layout);
      save();
      if (!restoreSettled || !options().enabled || layout === 'main') return;
      const planned = multiview.token();
      const wanted = savedSlots(saved).filter((entry) => visibleSlotIds(layout).includes(entry.id));
      wanted.forEach((entry, index) => {
        multiview.later(REFILL_DELAY_MS + index * REFILL_GAP_MS, planned, () => {
          const now = multiview.getState().slots.find((candidate) => candidate.id === entry.id);
          if (!now?.active) api.sendToSlot(entry.id, entry.channelName, entry.channelUrl, entry.sourceName);
        }, entry.id);
      });
    },

    sendToSlot(id, channelName, channelUrl, sourceName) {
      multiview.sendToSlot(id, channelName, channelUrl, sourceName);
      save();
    },

    stopSlot(id) {
      multiview.stopSlot(id);
      save();
    },

    notifyMainLoaded(channelName, channelUrl, sourceName) {
      multiview.notifyMainLoaded(channelName, channelUrl, sourceName);
      save();
    },

    swapWithMain(id, slots) {
      const entry = (slots ?? multiview.getState().slots).find((candidate) => candidate.id === id);
      if (!entry?.channelUrl) return false;
      const load = options().onLoadMainChannel;
      if (load) quietly(() => load(entry.channelName, entry.channelUrl, entry.sourceName));
      multiview.swapWithMain(id, slots, { loadMain: !load });
      save([id]);
      return true;
    },

    setEngineMode(mode) {
      const changed = isEngine(mode) && mode !== multiview.getState().engineMode;
      multiview.setEngineMode(mode);
      if (!changed) return;
      if (saved) save();
      const planned = multiview.token();
      const gap = RESEND_GAP_MS[mode] ?? RESEND_GAP_MS.hls;
      const stillEngine = () => multiview.getState().engineMode === mode && multiview.token().engine === planned.engine;
      multiview.getState().slots.filter((entry) => entry.active && entry.channelUrl).forEach((entry, index) => {
        multiview.later(RESEND_DELAY_MS + index * gap, planned, () => {
          const now = multiview.getState().slots.find((candidate) => candidate.id === entry.id);
          if (stillEngine() && now?.active && now.channelUrl) {
            multiview.sendToSlot(now.id, now.channelName, now.channelUrl, now.sourceName);
          }
        }, entry.id);
      });
    },

    restoreLayoutState(state) {
      if (restoredOnce || !state) return;
      restoredOnce = true;
      restoreSettled = true;
      setRestoring(true);
      multiview.setEngineMode(isEngine(state.engineMode) ? state.engineMode : 'hls');
      const layout = isLayout(state.layout) ? state.layout : 'main';
      multiview.switchLayout(layout);
      const planned = multiview.token();
      const main = state.mainChannel?.channelUrl ? copyChannel(state.mainChannel) : null;
      const wanted = savedSlots(state).filter((entry) => visibleSlotIds(layout).includes(entry.id));
      const finish = () => setRestoring(false);
      multiview.later(RESTORE_MAIN_MS, planned, () => {
        if (main) {
          const load = options().onLoadMainChannel;
          if (load) quietly(() => load(main.channelName, main.channelUrl, main.sourceName));
          else multiview.loadMain(main.channelUrl);
          multiview.setMainChannel(main);
        }
        wanted.forEach((entry, index) => {
          multiview.later(RESTORE_SLOTS_MS + index * RESTORE_GAP_MS, planned, () => {
            multiview.sendToSlot(entry.id, entry.channelName, entry.channelUrl, entry.sourceName);
          }, entry.id);
        });
        multiview.later(RESTORE_SLOTS_MS + Math.max(0, wanted.length - 1) * RESTORE_GAP_MS, planned, () => {
          finish();
          save();
        });
      });
    },

    /** The start-up decision: restore when asked to, else only mark the restore as settled. */
    startUp() {
      if (restoredOnce || restoreSettled) return;
      const { enabled, reopenLastOnStartup } = options();
      if (!enabled) return;
      if (saved && reopenLastOnStartup) api.restoreLayoutState(saved);
      else restoreSettled = true;
    },

    setSaved(state) {
      saved = state ?? null;
    },
  };
  return api;
}
