import { act, fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import '../i18n/index.js';
import { setInvokeImplementation } from '../shell/core.js';
import CastControl from './CastControl.jsx';

const listeners = new Map();
vi.mock('../shell/event.js', () => ({
  listen: async (name, callback) => {
    listeners.set(name, callback);
    return async () => listeners.delete(name);
  },
}));
const emit = (name, payload) => act(async () => listeners.get(name)?.({ payload }));

const TV = { id: 'tv._googlecast._tcp.local.', name: 'Living Room TV', ip: '10.0.0.5', port: 8009 };
const SPEAKER = { id: 'sp._googlecast._tcp.local.', name: 'Kitchen', ip: '10.0.0.6', port: 8009 };

let calls;
let answers;
beforeEach(() => {
  listeners.clear();
  calls = [];
  answers = { cast_get_devices: () => [] };
  setInvokeImplementation(async (cmd, args) => {
    calls.push([cmd, args]);
    return answers[cmd] ? answers[cmd](args) : null;
  });
});

async function openControl(props = {}) {
  const view = render(<CastControl castEnabled {...props} />);
  await act(async () => {});
  fireEvent.click(screen.getByRole('button', { name: 'Google Cast' }));
  return view;
}
const commands = (name) => calls.filter(([cmd]) => cmd === name).map(([, args]) => args);

describe('the device list', () => {
  it('searches while no device is known, then lists what discovery reports', async () => {
    await openControl();
    expect(screen.getByRole('status').textContent).toBe('Searching for devices...');
    await emit('cast-devices', [TV, SPEAKER]);
    expect(screen.getAllByRole('button').filter((b) => b.classList.contains('cast-device-item'))
      .map((b) => b.textContent)).toEqual(['Living Room TV', 'Kitchen']);
  });

  it('ignores a second device while one connects, then the session clears the attempt', async () => {
    answers.cast_get_devices = () => [TV, SPEAKER];
    answers.cast_connect = () => new Promise(() => {});
    await openControl();
    const tv = screen.getByText('Living Room TV').closest('button');
    fireEvent.click(tv);
    fireEvent.click(screen.getByText('Kitchen').closest('button'));
    expect(commands('cast_connect')).toEqual([{ ip: '10.0.0.5', port: 8009, name: 'Living Room TV' }]);
    await act(async () => {});
    expect(tv.className).toBe('cast-device-item connecting');
    expect(screen.getByText('Kitchen').closest('button').disabled).toBe(true);
    await emit('cast-status', { connected: true, deviceName: 'Living Room TV', playerState: 'IDLE', volume: 1, muted: false });
    expect(screen.getByText('Connected')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Casting to Living Room TV' }).querySelector('.cast-indicator-dot')).toBeTruthy();
  });

  it.each([
    ['a known native text, translated', 'Failed to launch media receiver: LAUNCH_ERROR', 'Failed to launch media receiver'],
    ['any other text, as it is', 'Failed to connect to Living Room TV: refused', 'Failed to connect to Living Room TV: refused'],
    ['an empty text', '', 'Failed to connect'],
  ])('a failed connection shows %s and enables the entries again', async (_name, text, shown) => {
    answers.cast_get_devices = () => [TV, SPEAKER];
    answers.cast_connect = () => { throw text; };
    await openControl();
    await act(async () => { fireEvent.click(screen.getByText('Living Room TV').closest('button')); });
    expect(screen.getByRole('alert').textContent).toBe(shown);
    const entries = [...document.querySelectorAll('.cast-device-item')];
    expect(entries.map((entry) => [entry.disabled, entry.className])).toEqual([[false, 'cast-device-item'], [false, 'cast-device-item']]);
  });
});

describe('a running session', () => {
  const status = (extra) => ({ connected: true, deviceName: 'Living Room TV', playerState: 'PLAYING', currentTime: 3, duration: 0, volume: 0.42, muted: false, ...extra });

  it('shows the volume of the last status and sets it on every change', async () => {
    await openControl();
    await emit('cast-status', status());
    const slider = screen.getByRole('slider', { name: 'Volume' });
    expect(slider.value).toBe('42');
    fireEvent.change(slider, { target: { value: '43' } });
    fireEvent.change(slider, { target: { value: '70' } });
    await act(async () => {});
    expect(commands('cast_set_volume')).toEqual([{ level: 0.43 }, { level: 0.7 }]);
    await emit('cast-status', status({ volume: 0.8 }));
    expect(slider.value).toBe('80');
  });

  it.each([
    [{ playerState: 'PLAYING' }, 'Playing', 'Pause', 'cast_pause', 'Mute (M)'],
    [{ playerState: 'PAUSED', muted: true }, 'Paused', 'Play', 'cast_play', 'Unmute (M)'],
    [{ playerState: 'BUFFERING' }, 'Connected', 'Play', 'cast_play', 'Mute (M)'],
  ])('%j: state %s, the %s button and the mute tooltip', async (extra, label, button, command, mute) => {
    await openControl();
    await emit('cast-status', status(extra));
    expect(document.querySelector('.cast-session-state').textContent).toBe(label);
    await act(async () => { fireEvent.click(screen.getByRole('button', { name: button })); });
    await act(async () => { fireEvent.click(screen.getByRole('button', { name: mute })); });
    expect(calls.map(([cmd]) => cmd).filter((cmd) => cmd !== 'cast_get_devices')).toEqual([command, 'cast_toggle_mute']);
  });

  it('casts the current video and disconnects back to the list', async () => {
    const onCastCurrentStream = vi.fn();
    answers.cast_get_devices = () => [TV];
    await openControl({ onCastCurrentStream });
    await emit('cast-status', status());
    fireEvent.click(screen.getByRole('button', { name: 'Cast Current Video' }));
    expect(onCastCurrentStream).toHaveBeenCalledTimes(1);
    await act(async () => { fireEvent.click(screen.getByRole('button', { name: 'Disconnect' })); });
    expect(commands('cast_disconnect')).toHaveLength(1);
    expect(screen.getByText('Living Room TV').closest('button').className).toBe('cast-device-item');
    expect(screen.getByRole('button', { name: 'Google Cast' })).toBeTruthy();
  });

  it('closes at a press outside', async () => {
    await openControl();
    expect(document.querySelector('.cast-dropdown')).toBeTruthy();
    fireEvent.mouseDown(document.body);
    expect(document.querySelector('.cast-dropdown')).toBeNull();
  });
});

describe('with Cast turned off', () => {
  it('the greyed button opens the enable dialog, whose Enable turns Cast on', async () => {
    const onCastEnabledChange = vi.fn();
    render(<CastControl castEnabled={false} onCastEnabledChange={onCastEnabledChange} />);
    await act(async () => {});
    expect(calls).toEqual([]);
    const button = screen.getByRole('button', { name: 'Google Cast (disabled)' });
    expect(button.className).toBe('titlebar-icon-btn title-bar-cast-btn disabled');
    fireEvent.click(button);
    expect(screen.getByRole('alertdialog').textContent).toContain('Enable Google Cast to cast content to your devices.');
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(onCastEnabledChange).not.toHaveBeenCalled();
    fireEvent.click(button);
    fireEvent.click(screen.getByRole('button', { name: 'Enable' }));
    expect(onCastEnabledChange).toHaveBeenCalledWith(true);
    expect(screen.queryByRole('alertdialog')).toBeNull();
  });

  it('turning Cast off during a session empties the list and greys the button', async () => {
    answers.cast_get_devices = () => [TV];
    const view = await openControl();
    await emit('cast-status', { connected: true, deviceName: 'Living Room TV', playerState: 'PLAYING', volume: 1 });
    view.rerender(<CastControl castEnabled={false} />);
    await act(async () => {});
    expect(listeners.size).toBe(0);
    expect(screen.getByRole('button', { name: 'Google Cast (disabled)' })).toBeTruthy();
    answers.cast_get_devices = () => [];
    view.rerender(<CastControl castEnabled />);
    await act(async () => {});
    fireEvent.click(screen.getByRole('button', { name: 'Google Cast' }));
    expect(screen.getByRole('status').textContent).toBe('Searching for devices...');
  });
});
