// The two hooks the app root mounts for the page's life.
import { useEffect, useRef, useState } from 'react';
import { invoke } from '../shell/core.js';
import { listen } from '../shell/event.js';
import { installNavigationListeners, routeRemoteCommand } from '../navigation/index.js';
import { clearChordModifiers, controllerSettings, controllerState } from './pipeline.js';
import { appendGamepads, handleNativeButton, handleNativeStick, performButton, replaceGamepads } from './native.js';
import { createHolds } from './holds.js';
import { createPollerState, pollFrame } from './poller.js';
import { handleKeyDown, handleKeyUp } from './keyboard.js';

const quietly = (work) => Promise.resolve().then(work).catch(() => undefined);
const nativePadsIn = (pads) => (pads ?? []).some((pad) => pad && pad.is_connected !== false);

function subscribeAll(handlers) {
  let active = true;
  const releases = [];
  for (const [name, handle] of Object.entries(handlers)) {
    listen(name, (event) => handle(event?.payload)).then((release) => {
      if (active) releases.push(release);
      else quietly(release);
    }, () => {});
  }
  return () => {
    active = false;
    releases.forEach((release) => quietly(release));
  };
}

/** Native and browser controllers, and the phone's messages. Answers { connectedGamepads }. */
export function useControllerInput() {
  const [connectedGamepads, setConnectedGamepads] = useState([]);
  const listRef = useRef([]);

  useEffect(() => {
    const setList = (next, nativePads = null) => {
      listRef.current = next;
      if (nativePads) controllerState.nativePadsConnected = nativePadsIn(nativePads);
      setConnectedGamepads(next);
    };
    const holds = createHolds({
      repeat: (button) => performButton(button),
      delayMs: () => controllerSettings().controllerRepeatDelayMs,
      intervalMs: () => controllerSettings().controllerRepeatIntervalMs,
    });
    const timers = new Set();
    const setTimer = (fn, ms) => {
      const timer = setTimeout(() => {
        timers.delete(timer);
        fn();
      }, ms);
      timers.add(timer);
      return timer;
    };
    const removeNavigation = installNavigationListeners();
    const release = subscribeAll({
      'kemra://gamepad': (payload) => handleNativeButton(payload, { holds, setTimer }),
      'kemra://gamepad-stick': (payload) => handleNativeStick(payload),
      'kemra://gamepad-status': (payload) => setList(replaceGamepads(listRef.current, payload?.gamepads), payload?.gamepads ?? []),
      'remote://cmd': (payload) => routeRemoteCommand(payload),
    });
    quietly(async () => {
      const found = await invoke('get_connected_gamepads');
      if (Array.isArray(found)) setList(appendGamepads(listRef.current, found), found);
    });
    quietly(async () => {
      if ((await invoke('gamepad_debug_enabled')) === true) window.__kemraGamepadDebug = true;
    });

    const onBlur = () => {
      if (controllerSettings().controllerBackgroundListening) return;
      clearChordModifiers();
      holds.stopAll();
    };
    window.addEventListener('blur', onBlur);

    // Frames are asked for only while the web view lists a controller: a
    // callback on every frame keeps the engine drawing frames for an idle page.
    // The web view lists a pad once it is used, and says so by an event.
    const pollerState = createPollerState();
    let frame = null;
    const poll = () => {
      frame = null;
      let pads = null;
      if (!document.hidden && typeof navigator.getGamepads === 'function') {
        try {
          pads = navigator.getGamepads();
        } catch {
          // asked again on the next frame
        }
      }
      if (pads) {
        const seen = pollFrame(pads, pollerState, performance.now());
        if (seen.length > 0 && seen.length !== listRef.current.length) setList(seen);
        if (seen.length === 0) return;
      }
      frame = requestAnimationFrame(poll);
    };
    const startPolling = () => {
      if (frame === null) frame = requestAnimationFrame(poll);
    };
    startPolling();
    window.addEventListener('gamepadconnected', startPolling);
    window.addEventListener('gamepaddisconnected', startPolling);

    return () => {
      release();
      removeNavigation();
      holds.stopAll();
      timers.forEach((timer) => clearTimeout(timer));
      if (frame !== null) cancelAnimationFrame(frame);
      window.removeEventListener('blur', onBlur);
      window.removeEventListener('gamepadconnected', startPolling);
      window.removeEventListener('gamepaddisconnected', startPolling);
    };
  }, []);

  return { connectedGamepads };
}

/** Keyboard keys acting as controller buttons (listeners in the capture phase). */
export function useKeyboardController() {
  useEffect(() => {
    window.addEventListener('keydown', handleKeyDown, true);
    window.addEventListener('keyup', handleKeyUp, true);
    window.addEventListener('blur', clearChordModifiers);
    return () => {
      window.removeEventListener('keydown', handleKeyDown, true);
      window.removeEventListener('keyup', handleKeyUp, true);
      window.removeEventListener('blur', clearChordModifiers);
    };
  }, []);
}

