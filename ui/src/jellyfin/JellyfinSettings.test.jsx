import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen } from '@testing-library/react';
import '../i18n/index.js';
import { useSettingsStore } from '../settings/store.js';
import { setInvokeImplementation } from '../shell/core.js';
import * as bridge from './bridge.js';
import JellyfinSettings, { DEVTOOLS_NOTE_MS, LOG_CLEARED_MS } from './JellyfinSettings.jsx';

let invoked;
beforeEach(() => {
  invoked = [];
  window.storage = { updateSettings: vi.fn(async () => ({ success: true })), debouncedUpdateSettings: vi.fn() };
  useSettingsStore.setState({
    jellyfinEnabled: false, jellyfinServerUrl: 'http://jf.local:8096', jellyfinTraktScrobbleEnabled: false,
    jellyfinSimklScrobbleEnabled: false, jellyfinDebugLoggingEnabled: false,
  });
});
afterEach(() => {
  vi.useRealTimers();
  delete window.storage;
});

function answering(failing = new Set()) {
  setInvokeImplementation(async (cmd, args) => {
    invoked.push([cmd, args]);
    if (failing.has(cmd)) throw new Error('not open');
    return null;
  });
}

describe('Jellyfin pane', () => {
  it('the switch turns the tab on and enables the server fields', () => {
    answering();
    render(<JellyfinSettings />);
    expect(screen.getByText(/hidden while Jellyfin is disabled/)).toBeTruthy();
    expect(screen.getByLabelText('Jellyfin Server URL').disabled).toBe(true);
    fireEvent.click(screen.getByRole('checkbox', { name: /Enable Jellyfin \(Beta\)/ }));
    expect(useSettingsStore.getState().jellyfinEnabled).toBe(true);
    expect(screen.getByLabelText('Jellyfin Server URL').disabled).toBe(false);
    expect(screen.getByText(/Browse your Jellyfin server inside an embedded window/)).toBeTruthy();
  });

  it.each([
    ['  http://media.local:8096/  ', 'http://media.local:8096/', 'Server configured.'],
    ['   ', '', 'No server configured yet.'],
  ])('saving %j stores %j', (typed, stored, note) => {
    answering();
    useSettingsStore.setState({ jellyfinEnabled: true });
    render(<JellyfinSettings />);
    fireEvent.change(screen.getByLabelText('Jellyfin Server URL'), { target: { value: typed } });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect(useSettingsStore.getState().jellyfinServerUrl).toBe(stored);
    expect(screen.getByText(note)).toBeTruthy();
  });

  it('debug logging is saved and passed to the bridge even when the bridge fails', async () => {
    answering(new Set(['jellyfin_set_debug_logging']));
    render(<JellyfinSettings />);
    fireEvent.click(screen.getByRole('checkbox', { name: 'Enable Jellyfin Debug Logging' }));
    await act(async () => {});
    expect(useSettingsStore.getState().jellyfinDebugLoggingEnabled).toBe(true);
    expect(invoked).toEqual([['jellyfin_set_debug_logging', { enabled: true }]]);
  });

  it('clearing the log reads "Log Cleared" for a while; DevTools without the tab says why', async () => {
    vi.useFakeTimers();
    answering(new Set(['jellyfin_embed_open_devtools']));
    render(<JellyfinSettings bridge={bridge} />);
    fireEvent.click(screen.getByRole('button', { name: 'Clear Log' }));
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(screen.getByRole('button', { name: 'Log Cleared' })).toBeTruthy();
    await act(() => vi.advanceTimersByTimeAsync(LOG_CLEARED_MS));
    expect(screen.getByRole('button', { name: 'Clear Log' })).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: 'Inspect with DevTools' }));
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(screen.getByRole('alert').textContent).toBe('The Jellyfin tab must be open to inspect DevTools.');
    await act(() => vi.advanceTimersByTimeAsync(DEVTOOLS_NOTE_MS));
    expect(screen.queryByRole('alert')).toBeNull();
    expect(invoked.map(([cmd]) => cmd)).toEqual(['jellyfin_clear_log_file', 'jellyfin_embed_open_devtools']);
  });
});
