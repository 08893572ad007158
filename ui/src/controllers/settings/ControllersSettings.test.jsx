import {
  afterEach, beforeEach, describe, expect, it, vi,
} from 'vitest';
import {
  act, fireEvent, render, screen, within,
} from '@testing-library/react';
import '../../i18n/index.js';
import { useSettingsStore } from '../../settings/store.js';
import { installFakeShell } from '../../test/fakeShell.js';
import { controllerState, notifyButtonObserved, resetControllerState } from '../pipeline.js';
import { DEFAULT_CONTROLLER_CHORDS, DEFAULT_CONTROLLER_MAPPINGS, DEFAULT_KEYBOARD_MAPPINGS } from '../tables.js';
import ControllersSettings from './ControllersSettings.jsx';
import ControllerPreview, { previewLayoutFor } from './ControllerPreview.jsx';
import { makeQrDataUrl } from './qr.js';
import { mergeDevices } from './devices.js';

const status = (port, running = true) => ({
  running, port, local_ip: '192.168.1.20', remote_url: `http://192.168.1.20:${port}/remote?token=abc`,
  all_urls: [`http://192.168.1.20:${port}/remote?token=abc`, `http://127.0.0.1:${port}/remote?token=abc`],
});

let shell;
let starts;

function setup({ settings = {}, commands = {}, pads = [] } = {}) {
  starts = [];
  const t0 = Date.now();
  shell = installFakeShell({
    commands: {
      web_serve_start: ({ port }) => {
        starts.push({ port, at: Date.now() - t0 });
        return status(port);
      },
      web_serve_stop: () => null,
      web_serve_status: () => status(useSettingsStore.getState().remoteControlPort, false),
      get_connected_gamepads: () => pads,
      ...commands,
    },
  });
  useSettingsStore.setState({
    layoutSettingsLoaded: true,
    remoteControlEnabled: false,
    remoteControlPort: 11470,
    controllerMappings: { ...DEFAULT_CONTROLLER_MAPPINGS },
    controllerChords: { ...DEFAULT_CONTROLLER_CHORDS },
    keyboardControllerMappings: { ...DEFAULT_KEYBOARD_MAPPINGS },
    customGamepadProfiles: {},
    controllerVisualizerLayout: 'xbox',
    ...settings,
  });
  return render(<ControllersSettings />);
}

const settle = (ms = 0) => act(async () => { await vi.advanceTimersByTimeAsync(ms); });
const failingStart = (error) => ({
  web_serve_start: ({ port }) => {
    starts.push({ port, at: Date.now() - startedAt });
    throw error;
  },
});
let startedAt;
const section = (name) => screen.getByRole('region', { name });

beforeEach(() => {
  vi.useFakeTimers();
  startedAt = Date.now();
  window.localStorage.clear();
  resetControllerState();
});

afterEach(() => {
  vi.useRealTimers();
});

describe('the phone remote server', () => {
  it('offers to enable the remote on the first opening only', async () => {
    const first = setup();
    await settle();
    const prompt = screen.getByRole('region', { name: 'Enable Phone Remote?' });
    expect(within(prompt).getByRole('button', { name: 'Not now' })).toBeTruthy();
    first.unmount();
    setup();
    await settle();
    expect(screen.queryByRole('region', { name: 'Enable Phone Remote?' })).toBeNull();
  });

  it('"Enable" turns the server on and shows the pairing card with its QR code', async () => {
    setup();
    await settle();
    fireEvent.click(screen.getByRole('button', { name: 'Enable' }));
    await settle(10);
    expect(useSettingsStore.getState().remoteControlEnabled).toBe(true);
    expect(starts.map((start) => start.port)).toEqual([11470]);
    expect(screen.getByText('Server Active (Port 11470)')).toBeTruthy();
    expect(screen.getByTestId('pairing-url').textContent).toBe('http://192.168.1.20:11470/remote?token=abc');
    await settle(100);
    expect(screen.getByRole('img', { name: 'Remote QR Code' }).getAttribute('src')).toMatch(/^data:image\/png;base64,/);
  });

  it('tries three times, at 0, 600 and 2,200 ms, then shows the error and reads the status', async () => {
    setup({ settings: { remoteControlEnabled: true }, commands: failingStart('Address already in use') });
    await settle(5000);
    expect(starts.map((start) => start.at)).toEqual([0, 600, 2200]);
    const alert = screen.getByRole('alert');
    expect(alert.textContent).toContain('Server failed to start.');
    expect(alert.textContent).toContain('Address already in use');
    expect(shell.callsOf('web_serve_status')).toHaveLength(1);
    expect(screen.getByText('Server Stopped')).toBeTruthy();
  });

  it('a failure that is no text shows the general error', async () => {
    setup({ settings: { remoteControlEnabled: true }, commands: failingStart({ code: 98 }) });
    await settle(5000);
    expect(screen.getByRole('alert').textContent).toContain('Failed to start server');
  });

  it('switching off during a wait stops the tries', async () => {
    setup({ settings: { remoteControlEnabled: true }, commands: failingStart('busy') });
    await settle(300);
    act(() => useSettingsStore.getState().setRemoteControlEnabled(false));
    await settle(5000);
    expect(starts).toHaveLength(1);
    expect(shell.callsOf('web_serve_stop')).toHaveLength(1);
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('a port changed while the old port is retried never starts the old port again', async () => {
    setup({
      settings: { remoteControlEnabled: true, remoteControlPort: 5000 },
      commands: {
        web_serve_start: ({ port }) => {
          starts.push({ port, at: Date.now() - startedAt });
          if (port === 5000) throw 'busy';
          return status(port);
        },
      },
    });
    await settle(300);
    act(() => useSettingsStore.getState().setRemoteControlPort(5001));
    await settle(5000);
    expect(starts).toEqual([{ port: 5000, at: 0 }, { port: 5001, at: 300 }]);
    expect(screen.getByText('Server Active (Port 5001)')).toBeTruthy();
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('closing the tab during a wait ends the tries, and leaves the server running', async () => {
    const view = setup({ settings: { remoteControlEnabled: true }, commands: failingStart('busy') });
    await settle(300);
    view.unmount();
    await settle(5000);
    expect(starts).toHaveLength(1);
    expect(shell.callsOf('web_serve_stop')).toHaveLength(0);
  });
});

describe('the device list', () => {
  const browser = [{ id: 0, name: 'Xbox Wireless Controller (STANDARD GAMEPAD Vendor: 045e)', uuid: 'x' }];
  it.each([
    ['the same pad under its native name', { id: 7, name: 'Xbox Wireless Controller' }, 1],
    ['a pad with a listed name', { id: 3, name: browser[0].name }, 1],
    ['another pad', { id: 3, name: 'DualSense Wireless Controller' }, 2],
  ])('%s', (_, pad, length) => {
    expect(mergeDevices(browser, [pad])).toHaveLength(length);
  });

  it('a failing native list adds nothing', () => {
    expect(mergeDevices(browser, null)).toEqual(browser);
  });
});

describe('button and chord bindings', () => {
  it('shows a stored "toggle_guide" as "Toggle LiveTV" and stores the choice', async () => {
    setup({ settings: { controllerMappings: { ...DEFAULT_CONTROLLER_MAPPINGS, start: 'toggle_guide' } } });
    await settle();
    const list = within(section('Button Mapping Customization')).getByRole('combobox', { name: 'Start / Options / Menu' });
    expect(list.value).toBe('toggle_livetv');
    fireEvent.change(list, { target: { value: 'volume_up' } });
    expect(useSettingsStore.getState().controllerMappings).toEqual({ ...DEFAULT_CONTROLLER_MAPPINGS, start: 'volume_up' });
  });

  it('stores a chord under "modifier+button" of the chosen modifier tab', async () => {
    setup();
    await settle();
    const chords = section('Button Combinations');
    fireEvent.click(within(chords).getByRole('tab', { name: 'L2' }));
    const list = within(chords).getByRole('combobox', { name: 'L2 + A / Cross (Bottom Button)' });
    expect(list.value).toBe('none');
    fireEvent.change(list, { target: { value: 'toggle_mute' } });
    expect(useSettingsStore.getState().controllerChords).toEqual({ ...DEFAULT_CONTROLLER_CHORDS, 'left_trigger+south': 'toggle_mute' });
  });
});

describe('keyboard keys as buttons', () => {
  it('Escape cancels; a second key joins the first; "✕" removes both; closing the tab resumes the keyboard', async () => {
    const view = setup();
    await settle();
    const card = within(within(section('Keyboard as Controller')).getByRole('group', { name: 'D-Pad Up' }));
    const field = card.getByRole('button', { name: '↑' });
    const mappings = () => useSettingsStore.getState().keyboardControllerMappings;

    fireEvent.click(field);
    expect(field.textContent).toBe('Press a key...');
    expect(controllerState.keyboardSuspended).toBe(true);
    fireEvent.keyDown(window, { key: 'Escape', code: 'Escape' });
    expect(controllerState.keyboardSuspended).toBe(false);
    expect(mappings()).toEqual(DEFAULT_KEYBOARD_MAPPINGS);

    fireEvent.click(field);
    fireEvent.keyDown(window, { key: 'w', code: 'KeyW' });
    expect(mappings()).toEqual({ ...DEFAULT_KEYBOARD_MAPPINGS, KeyW: 'dpad_up' });
    expect(field.textContent).toBe('↑');

    fireEvent.click(card.getByRole('button', { name: 'Unbind' }));
    expect(Object.values(mappings())).not.toContain('dpad_up');
    expect(field.textContent).toBe('Unmapped');

    fireEvent.click(field);
    expect(controllerState.keyboardSuspended).toBe(true);
    view.unmount();
    expect(controllerState.keyboardSuspended).toBe(false);
  });
});

describe('the calibration wizard', () => {
  const pads = [{ id: 0, name: 'Acme Pad', is_connected: true }];
  const press = (buttonIndex) => act(() => controllerState.capture({ buttonIndex, buttonCode: 'north', rawLabel: `Button ${buttonIndex}`, isPressed: true }));
  const openWizard = async () => {
    fireEvent.click(screen.getByRole('button', { name: '⚙️ Calibrate / Configure Gamepad' }));
    await settle();
    return screen.getByRole('dialog', { name: 'Configure & Calibrate Gamepad' });
  };

  it('the later of two steps wins for one button, and Save stores it under the target', async () => {
    setup({ pads });
    await settle();
    const dialog = within(await openWizard());
    expect(dialog.getByRole('combobox', { name: 'Target Controller:' }).value).toBe('Acme Pad');
    press(3);
    expect(dialog.getByText('Detected: Button 3 (3)')).toBeTruthy();
    await settle(220);
    expect(dialog.getByText('Step 2 of 16')).toBeTruthy();
    press(3);
    await settle(220);
    fireEvent.click(dialog.getByRole('button', { name: 'Save & Apply' }));
    expect(useSettingsStore.getState().customGamepadProfiles).toEqual({ 'Acme Pad': { 3: 'east' } });
    expect(controllerState.capture).toBeNull();
    expect(screen.getByText('Custom Profile Active')).toBeTruthy();
  });

  it('closing the wizard, or the tab under it, releases the button capture', async () => {
    const view = setup({ pads });
    await settle();
    const dialog = within(await openWizard());
    expect(controllerState.capture).toBeTypeOf('function');
    fireEvent.click(dialog.getByRole('button', { name: 'Close' }));
    expect(controllerState.capture).toBeNull();
    await openWizard();
    expect(controllerState.capture).toBeTypeOf('function');
    view.unmount();
    expect(controllerState.capture).toBeNull();
  });
});

describe('the live drawing', () => {
  it.each([
    ['auto', 'DualSense Wireless Controller', 'playstation'],
    ['auto', 'Sony Interactive Entertainment WIRELESS CONTROLLER', 'playstation'],
    ['auto', 'Xbox Wireless Controller', 'xbox'],
    ['auto', undefined, 'xbox'],
    ['xbox', 'DualSense Wireless Controller', 'xbox'],
    ['playstation', 'Xbox Wireless Controller', 'playstation'],
  ])('layout %s with %s draws %s', (layout, name, drawn) => {
    expect(previewLayoutFor(layout, name ? [{ name }] : [])).toBe(drawn);
  });

  it('lights a press for 300 ms after its latest press', () => {
    const { container } = render(<ControllerPreview devices={[{ name: 'dualsense' }]} layout="auto" />);
    const south = container.querySelector('[data-button="south"]');
    expect(south.textContent).toBe('✕');
    act(() => notifyButtonObserved('south'));
    act(() => { vi.advanceTimersByTime(200); });
    act(() => notifyButtonObserved('south'));
    act(() => { vi.advanceTimersByTime(250); });
    expect(south.getAttribute('class')).toContain('is-lit');
    act(() => { vi.advanceTimersByTime(60); });
    expect(south.getAttribute('class')).not.toContain('is-lit');
  });
});

describe('makeQrDataUrl', () => {
  it('is empty for an empty text and a PNG data address otherwise', async () => {
    vi.useRealTimers();
    expect(await makeQrDataUrl('')).toBe('');
    expect(await makeQrDataUrl('http://192.168.1.20:11470/remote?token=abc')).toMatch(/^data:image\/png;base64,/);
  });
});
