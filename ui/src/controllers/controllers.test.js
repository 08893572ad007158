import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { renderHook } from '@testing-library/react';
import { dispatchControllerAction } from '../navigation/index.js';
import { useSettingsStore } from '../settings/store.js';
import {
  DEFAULT_CONTROLLER_CHORDS, DEFAULT_CONTROLLER_MAPPINGS, DEFAULT_KEYBOARD_MAPPINGS, onButtonObserved, rememberNativeDevice,
  setButtonCapture,
} from './index.js';
import { controllerState, performControllerAction, resetControllerState } from './pipeline.js';
import { handleNativeButton } from './native.js';
import { createHolds, repeatRhythm } from './holds.js';
import { createPollerState, pollFrame } from './poller.js';
import { handleKeyDown } from './keyboard.js';
import { useControllerInput } from './hooks.js';

vi.mock('../navigation/index.js', async (importOriginal) => ({ ...(await importOriginal()), dispatchControllerAction: vi.fn() }));

const performed = () => dispatchControllerAction.mock.calls.map(([action]) => action);

let focused = true;
beforeEach(() => {
  vi.useFakeTimers();
  focused = true;
  vi.spyOn(document, 'hasFocus').mockImplementation(() => focused);
  resetControllerState();
  dispatchControllerAction.mockClear();
  useSettingsStore.setState({
    controllerEnabled: true,
    controllerBackgroundListening: false,
    keyboardControllerEnabled: true,
    controllerMappings: { ...DEFAULT_CONTROLLER_MAPPINGS },
    controllerChords: { ...DEFAULT_CONTROLLER_CHORDS },
    keyboardControllerMappings: { ...DEFAULT_KEYBOARD_MAPPINGS },
    customGamepadProfiles: {},
    controllerDeadzone: 0.45,
    controllerRepeatDelayMs: 350,
    controllerRepeatIntervalMs: 220,
  });
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const holds = () => createHolds({
  repeat: (button) => dispatchControllerAction(`repeat:${button}`),
  delayMs: () => useSettingsStore.getState().controllerRepeatDelayMs,
  intervalMs: () => useSettingsStore.getState().controllerRepeatIntervalMs,
});
const pads = { holds: { start() {}, stop() {}, stopAll() {} } };
// Presses and releases 61 ms apart, past the guard, as a hand would.
const native = (steps, device = 'Xbox Controller', deps = pads) => {
  for (const step of steps) {
    const [action, pressed] = step.startsWith('-') ? [step.slice(1), false] : [step, true];
    handleNativeButton({ action, button: action, pressed, gamepad_id: 1, gamepad_name: device }, deps);
    vi.advanceTimersByTime(61);
  }
};

describe('native buttons', () => {
  it.each([
    { name: 'a button does its mapped action', steps: ['south', '-south'], want: ['select'] },
    { name: 'an unmapped button passes its own name', steps: ['touchpad'], want: ['touchpad'] },
    { name: 'a modifier alone does its own action', steps: ['right_bumper', '-right_bumper'], want: ['next_channel'] },
    { name: 'a held modifier makes a chord', steps: ['right_bumper', 'east'], want: ['next_channel', 'open_sports'] },
    {
      name: 'the last held modifier wins',
      steps: ['left_bumper', 'right_bumper', 'west'],
      want: ['prev_channel', 'next_channel', 'toggle_transparent_overlay'],
    },
    {
      name: 'releasing the last modifier hands the chord back to the earlier one',
      steps: ['left_bumper', 'right_bumper', '-right_bumper', 'west'],
      want: ['prev_channel', 'next_channel', 'toggle_overlay'],
    },
    { name: 'a release acts on nothing', steps: ['-south', '-east'], want: [] },
  ])('$name', ({ steps, want }) => {
    native(steps);
    expect(performed()).toEqual(want);
  });

  it('applies a device profile, also inside chords', () => {
    useSettingsStore.setState({ customGamepadProfiles: { 'my pad': { east: 'south' } } });
    native(['east', '-east', 'right_trigger', 'east'], 'My Pad (USB)');
    expect(performed()).toEqual(['select', 'seek_forward', 'search']);
  });

  it('with navigation off still tells the observers and the capture, but acts on nothing', () => {
    useSettingsStore.setState({ controllerEnabled: false });
    const seen = [];
    const stop = onButtonObserved((record) => seen.push(record.action));
    native(['south']);
    const captured = [];
    setButtonCapture((record) => captured.push(record));
    native(['north']);
    setButtonCapture(null);
    stop();
    expect(seen).toEqual(['south']);
    expect(captured).toEqual([{ buttonCode: 'north', rawLabel: 'north', isPressed: true, deviceName: 'Xbox Controller' }]);
    expect(performed()).toEqual([]);
  });

  it('ignores input while another window has the focus, unless listening in the background', () => {
    focused = false;
    native(['south']);
    expect(performed()).toEqual([]);
    useSettingsStore.setState({ controllerBackgroundListening: true });
    native(['south']);
    expect(performed()).toEqual(['select']);
  });
});

describe('the 60 ms guard', () => {
  it('runs the same action once within 60 ms, and again after', () => {
    expect(performControllerAction('select')).toBe(true);
    vi.advanceTimersByTime(59);
    expect(performControllerAction('select')).toBe(false);
    expect(performControllerAction('back')).toBe(true);
    vi.advanceTimersByTime(1);
    expect(performControllerAction('select')).toBe(true);
    expect(performed()).toEqual(['select', 'back', 'select']);
  });

  it('is not held shut by a wall clock set back', () => {
    performControllerAction('select');
    vi.setSystemTime(Date.now() - 3_600_000);
    vi.advanceTimersByTime(61);
    expect(performControllerAction('select')).toBe(true);
  });
});

describe('d-pad holds', () => {
  it('repeats after the delay, then ever faster down to 60 ms', () => {
    const times = [];
    const start = performance.now();
    const h = createHolds({
      repeat: () => times.push(Math.round(performance.now() - start)),
      delayMs: () => 350,
      intervalMs: () => 220,
    });
    h.start('dpad_down');
    vi.advanceTimersByTime(350 + 205 + 190 + 175 + 160 + 145 + 130 + 115 + 100 + 85 + 70 + 60 + 60);
    h.stop('dpad_down');
    vi.advanceTimersByTime(1000);
    const gaps = times.slice(1).map((t, i) => t - times[i]);
    expect(times[0]).toBe(350);
    expect(gaps).toEqual([205, 190, 175, 160, 145, 130, 115, 100, 85, 70, 60, 60]);
  });

  it.each([
    [220, { first: 205, step: 15, floor: 60 }],
    [40, { first: 35, step: 5, floor: 11 }],
    [10, { first: 35, step: 5, floor: 11 }],
  ])('interval %i ms gives the rhythm %j', (interval, want) => {
    expect(repeatRhythm(interval)).toEqual(want);
  });

  it('with a 40 ms interval still acts at most once per 60 ms, and stops on release', () => {
    useSettingsStore.setState({ controllerRepeatIntervalMs: 40 });
    const deps = {
      holds: createHolds({
        repeat: (button) => performControllerAction(useSettingsStore.getState().controllerMappings[button]),
        delayMs: () => 350,
        intervalMs: () => 40,
      }),
    };
    handleNativeButton({ action: 'dpad_down', button: 'DPadDown', pressed: true, gamepad_name: 'Pad' }, deps);
    vi.advanceTimersByTime(350 + 600);
    handleNativeButton({ action: 'dpad_down', button: 'DPadDown', pressed: false, gamepad_name: 'Pad' }, deps);
    const count = performed().length;
    vi.advanceTimersByTime(1000);
    expect(performed().length).toBe(count);
    // The press, then the repeats from 350 ms: at most one per 60 ms over 600 ms.
    expect(count).toBeGreaterThan(2);
    expect(count).toBeLessThanOrEqual(1 + Math.floor(600 / 60) + 1);
  });

  it('starts no page hold for a direction of the left stick', () => {
    const started = [];
    native(['dpad_down'], 'Analog', { holds: { start: (b) => started.push(b), stop() {} } });
    expect(started).toEqual([]);
    native(['dpad_down'], 'Pad', { holds: { start: (b) => started.push(b), stop() {} } });
    expect(started).toEqual(['dpad_down']);
  });

  it('stops every hold at once', () => {
    const h = holds();
    h.start('dpad_up');
    h.start('dpad_left');
    h.stopAll();
    vi.advanceTimersByTime(2000);
    expect(performed()).toEqual([]);
  });
});

describe('browser gamepads', () => {
  const pad = (id, pressed = []) => ({
    id, index: 0, mapping: 'standard', axes: [0, 0, 0, 0], buttons: Array.from({ length: 17 }, (_, i) => ({ pressed: pressed.includes(i), value: 0 })),
  });
  const frame = (state, pads) => pollFrame(pads, state, performance.now());

  it('acts on a new press once, and on its release not at all', () => {
    const state = createPollerState();
    frame(state, [pad('Generic Pad', [0])]);
    frame(state, [pad('Generic Pad', [0])]);
    frame(state, [pad('Generic Pad')]);
    expect(performed()).toEqual(['select']);
  });

  it.each([
    { name: 'a pad a native listener named', native: 'DualSense Wireless Controller (HID 054c:0ce6)', id: 'DualSense Wireless Controller' },
    { name: 'a pad with a vendor id a native HID device showed', native: 'DualSense (HID 054c:09cc)', id: 'Sony pad (Vendor: 054c Product: 09cc)' },
  ])('leaves $name to the native listener', ({ native: name, id }) => {
    rememberNativeDevice(name);
    const state = createPollerState();
    frame(state, [pad(id, [0])]);
    expect(performed()).toEqual([]);
  });

  it('leaves every browser pad alone while a native pad is connected', () => {
    controllerState.nativePadsConnected = true;
    const state = createPollerState();
    frame(state, [pad('Totally Different Pad', [0])]);
    expect(performed()).toEqual([]);
  });

  it('asks for animation frames only while the web view lists a pad', () => {
    const frames = new Map();
    let nextFrame = 1;
    vi.stubGlobal('requestAnimationFrame', (fn) => { frames.set(nextFrame, fn); nextFrame += 1; return nextFrame - 1; });
    vi.stubGlobal('cancelAnimationFrame', (id) => frames.delete(id));
    const runFrame = () => {
      const due = [...frames.values()];
      frames.clear();
      due.forEach((fn) => fn());
    };
    let listed = [];
    Object.defineProperty(navigator, 'getGamepads', { configurable: true, value: () => listed });
    try {
      const { unmount } = renderHook(() => useControllerInput());
      runFrame();
      expect(frames.size).toBe(0);

      listed = [pad('Generic Pad', [0])];
      window.dispatchEvent(new Event('gamepadconnected'));
      window.dispatchEvent(new Event('gamepadconnected'));
      expect(frames.size).toBe(1);
      runFrame();
      runFrame();
      expect(performed()).toEqual(['select']);
      expect(frames.size).toBe(1);

      listed = [];
      runFrame();
      expect(frames.size).toBe(0);
      unmount();
    } finally {
      delete navigator.getGamepads;
      vi.unstubAllGlobals();
    }
  });

  it('moves once for a held stick, then repeats from 280 ms every 120 ms', () => {
    const state = createPollerState();
    const held = { ...pad('Generic Pad'), axes: [0, 0.9, 0, 0] };
    const start = performance.now();
    const times = [];
    dispatchControllerAction.mockImplementation(() => times.push(performance.now() - start));
    for (let t = 0; t <= 520; t += 20) {
      frame(state, [held]);
      vi.advanceTimersByTime(20);
    }
    frame(state, [pad('Generic Pad')]);
    vi.advanceTimersByTime(400);
    frame(state, [held]);
    expect(performed()).toEqual(Array(5).fill('nav_down'));
    expect(times).toEqual([0, 280, 400, 520, 940]);
  });
});

describe('keyboard as controller', () => {
  const press = (key, code, target = document.body, extra = {}) => {
    const event = new KeyboardEvent('keydown', { key, code, bubbles: true, cancelable: true, ...extra });
    target.dispatchEvent(event);
    handleKeyDown(Object.defineProperty(event, 'target', { value: target }));
    vi.advanceTimersByTime(61);
    return event.defaultPrevented;
  };

  it('types letters, Enter and Backspace into a field; arrows and Escape still act', () => {
    const input = document.createElement('input');
    document.body.append(input);
    useSettingsStore.setState({ keyboardControllerMappings: { ...DEFAULT_KEYBOARD_MAPPINGS, KeyA: 'north' } });
    expect([press('a', 'KeyA', input), press('Enter', 'Enter', input), press('Backspace', 'Backspace', input)])
      .toEqual([false, false, false]);
    expect(performed()).toEqual([]);
    expect([press('ArrowDown', 'ArrowDown', input), press('Escape', 'Escape', input)]).toEqual([true, true]);
    expect(performed()).toEqual(['nav_down', 'back']);
    input.remove();
  });

  it('acts outside fields, and only while switched on', () => {
    expect(press('Enter', 'Enter')).toBe(true);
    useSettingsStore.setState({ keyboardControllerEnabled: false });
    expect(press('Enter', 'Enter')).toBe(false);
    expect(performed()).toEqual(['select']);
  });

  it('auto-repeats the mapped action without the guard', () => {
    press('ArrowDown', 'ArrowDown');
    const repeat = new KeyboardEvent('keydown', { key: 'ArrowDown', code: 'ArrowDown', repeat: true, cancelable: true });
    handleKeyDown(repeat);
    handleKeyDown(repeat);
    expect(performed()).toEqual(['nav_down', 'nav_down', 'nav_down']);
  });
});
