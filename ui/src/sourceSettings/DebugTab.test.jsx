import { afterEach, describe, expect, it, vi } from 'vitest';
import { fireEvent, render, screen } from '@testing-library/react';
import '../i18n/index.js';
import { setDebugLoggingEnabled } from '../platform/debug.js';
import { syncLog } from '../sync/syncLog.js';
import DebugTab from './DebugTab.jsx';

afterEach(() => {
  localStorage.clear();
  delete window.debug;
  delete window.storage;
  window.__debugLoggingEnabled = false;
});

describe('the debug logging tab', () => {
  it('stores the switch, and turning it off stops the sync log at once', async () => {
    const lines = [];
    const updateSettings = vi.fn(async () => ({ success: true }));
    window.storage = { updateSettings };
    window.debug = { setDebugLoggingEnabled, logFromRenderer: (line) => lines.push(line), getLogPath: async () => ({ data: '/home/u/.local/share/kemra/logs/kemra.log' }), openLogFolder: vi.fn() };
    render(<DebugTab />);
    expect(await screen.findByText('/home/u/.local/share/kemra/logs/kemra.log', {}, { timeout: 10_000 })).toBeTruthy();

    fireEvent.click(screen.getByLabelText(/Enable debug logging/));
    expect(updateSettings).toHaveBeenLastCalledWith({ debugLoggingEnabled: true });
    syncLog('while on');
    fireEvent.click(screen.getByLabelText(/Enable debug logging/));
    expect(updateSettings).toHaveBeenLastCalledWith({ debugLoggingEnabled: false });
    syncLog('after off');
    expect(lines).toEqual(['[sync] while on']);
  });

  it('reports a 10-character key with a 500-character value as 1020 B', () => {
    localStorage.setItem('abcdefghij', 'x'.repeat(500));
    render(<DebugTab />);
    fireEvent.click(screen.getByRole('button', { name: 'Report localStorage usage' }));
    expect(screen.getByText('Total: 1020 B across 1 key(s)')).toBeTruthy();
    expect(screen.getByText('abcdefghij').parentElement.textContent).toBe('abcdefghij 1020 B');
  });
});
