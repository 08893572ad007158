import { useEffect, useMemo, useRef, useSyncExternalStore } from 'react';
import { invoke } from '../shell/core.js';
import { Bridge } from '../platform/player.js';
import { clearUserSubtitleChoice } from '../platform/subtitleChoice.js';
import { mergeIntoMirror } from '../platform/mirror.js';
import { useSettingsStore } from '../settings/store.js';
import { createMultiview, createPersistence } from './controller.js';
import { visibleSlotIds } from './layouts.js';

const defaultDeps = () => ({
  invoke,
  setProperty: (name, value) => Bridge.setProperty(name, value),
  storage: globalThis.localStorage,
  clearSubtitleChoice: clearUserSubtitleChoice,
});

/** Stores a saved layout state in the settings store, its file and the local-storage mirror. */
export function writeSavedLayoutState(saved) {
  useSettingsStore.setState({ savedLayoutState: saved });
  mergeIntoMirror({ savedLayoutState: saved });
  return Promise.resolve(globalThis.window?.storage?.updateSettings?.({ savedLayoutState: saved })).catch(() => undefined);
}

function members(controller, state) {
  return {
    controller,
    layout: state.layout,
    slots: state.slots,
    visibleSlots: state.slots.filter((slot) => visibleSlotIds(state.layout).includes(slot.id)),
    engineMode: state.engineMode,
    mainChannel: state.mainChannel,
    setEngineMode: controller.setEngineMode,
    switchLayout: controller.switchLayout,
    sendToSlot: controller.sendToSlot,
    swapWithMain: controller.swapWithMain,
    stopSlot: controller.stopSlot,
    reloadSlot: controller.reloadSlot,
    setSlotProperty: controller.setSlotProperty,
    notifyMainLoaded: controller.notifyMainLoaded,
    syncMpvGeometry: controller.syncMpvGeometry,
  };
}

/**
 * The multiview state and its operations. `deps` replaces the shell's
 * operations (tests); `placementAllowed()` tells whether the main player is the
 * layer's to place (no other view holds it).
 */
export function useMultiview({ deps, placementAllowed } = {}) {
  const allowedRef = useRef(placementAllowed);
  allowedRef.current = placementAllowed;
  const controllerRef = useRef(null);
  if (!controllerRef.current) {
    controllerRef.current = createMultiview({
      ...defaultDeps(), ...deps, placementAllowed: () => allowedRef.current?.() ?? true,
    });
  }
  const controller = controllerRef.current;
  useEffect(() => () => controller.dispose(), [controller]);
  const state = useSyncExternalStore(controller.subscribe, controller.getState);
  return useMemo(() => members(controller, state), [controller, state]);
}

/**
 * `useMultiview` with the layout kept between runs while `enabled`: options
 * `enabled`, `reopenLastOnStartup`, `initialSavedState`, `settingsLoaded`,
 * `mpvReady`, `onLoadMainChannel(name, url, sourceName)`, and `writeSaved`
 * (tests).
 */
export function useMultiviewPersistence(options = {}) {
  const base = useMultiview({ deps: options.deps, placementAllowed: options.placementAllowed });
  const optionsRef = useRef(options);
  optionsRef.current = options;
  const persistenceRef = useRef(null);
  if (!persistenceRef.current) {
    persistenceRef.current = createPersistence(
      base.controller,
      () => optionsRef.current,
      (saved) => (optionsRef.current.writeSaved ?? writeSavedLayoutState)(saved),
    );
  }
  const persistence = persistenceRef.current;
  const restoring = useSyncExternalStore(persistence.subscribe, persistence.isRestoring);

  // The settings file's saved state arrives with the settings.
  const { enabled, reopenLastOnStartup, initialSavedState, settingsLoaded, mpvReady } = options;
  useEffect(() => {
    if (settingsLoaded && !persistence.savedState() && initialSavedState) persistence.setSaved(initialSavedState);
  }, [persistence, settingsLoaded, initialSavedState]);
  useEffect(() => {
    if (enabled && settingsLoaded && mpvReady) persistence.startUp();
  }, [persistence, enabled, reopenLastOnStartup, settingsLoaded, mpvReady, initialSavedState]);
  useEffect(() => {
    const onUnload = () => persistence.saveLayoutState();
    window.addEventListener('beforeunload', onUnload);
    return () => window.removeEventListener('beforeunload', onUnload);
  }, [persistence]);

  return useMemo(() => ({
    ...base,
    switchLayout: persistence.switchLayout,
    sendToSlot: persistence.sendToSlot,
    swapWithMain: persistence.swapWithMain,
    stopSlot: persistence.stopSlot,
    notifyMainLoaded: persistence.notifyMainLoaded,
    setEngineMode: persistence.setEngineMode,
    saveLayoutState: persistence.saveLayoutState,
    restoreLayoutState: persistence.restoreLayoutState,
    isRestoring: restoring,
  }), [base, persistence, restoring]);
}
