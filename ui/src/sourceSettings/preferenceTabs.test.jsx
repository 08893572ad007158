import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen } from '@testing-library/react';
import '../i18n/index.js';
import { useSettingsStore } from '../settings/store.js';
import { useUIStore } from '../uiState/uiStore.js';
import DataRefreshTab from './DataRefreshTab.jsx';
import GlobalUserAgentTab from './GlobalUserAgentTab.jsx';
import StalkerPrefsTab from './StalkerPrefsTab.jsx';
import { parseSyncConcurrency } from './preferenceValues.js';

const fakes = vi.hoisted(() => ({
  clearAllCachedData: vi.fn(),
  syncAllSources: vi.fn(),
  clearEpgCacheOnly: vi.fn(),
}));
vi.mock('../library/access/index.js', () => ({ libraryAccess: { clearAllCachedData: fakes.clearAllCachedData } }));
vi.mock('../sync/index.js', () => ({ syncAllSources: fakes.syncAllSources, clearEpgCacheOnly: fakes.clearEpgCacheOnly }));

let updateSettings;
beforeEach(() => {
  updateSettings = vi.fn(async () => ({ success: true }));
  window.storage = { updateSettings, debouncedUpdateSettings: vi.fn() };
  useSettingsStore.setState({
    vodRefreshHours: 24, epgRefreshHours: 6, epgSyncConcurrency: 0, stalkerVodPageConcurrency: 4, globalLiveTvUserAgent: '',
  });
  useUIStore.setState({ cacheClearing: false, channelSyncing: false, syncStatusMessage: null });
});
afterEach(() => {
  vi.clearAllMocks();
  delete window.storage;
});

function deferred() {
  let resolve;
  const promise = new Promise((done) => { resolve = done; });
  return { promise, resolve };
}

const confirmClear = async (button) => {
  fireEvent.click(screen.getByRole('button', { name: button }));
  await act(async () => { fireEvent.click(screen.getByRole('button', { name: 'Yes, Clear' })); });
};

describe('the data refresh tab', () => {
  it('saves both intervals together, five minutes as 0.0833333333 hours', () => {
    render(<DataRefreshTab />);
    fireEvent.change(screen.getByLabelText('EPG (TV Guide)'), { target: { value: '0.0833333333' } });
    expect(updateSettings).toHaveBeenLastCalledWith({ vodRefreshHours: 24, epgRefreshHours: 0.0833333333 });
    fireEvent.change(screen.getByLabelText('VOD (Movies & Series)'), { target: { value: '168' } });
    expect(updateSettings).toHaveBeenLastCalledWith({ vodRefreshHours: 168, epgRefreshHours: 0.0833333333 });
    expect(updateSettings).toHaveBeenCalledTimes(2);
    expect(screen.getByLabelText('EPG (TV Guide)').selectedOptions[0].textContent).toBe('Every 5 minutes');
  });

  it.each([['7', 7], ['', 0], ['abc', 0], ['-3', 0], ['80', 50], ['2.7', 2]])(
    'takes %j simultaneous syncs as %j',
    (typed, expected) => expect(parseSyncConcurrency(typed)).toBe(expected),
  );

  it('shows a failed clear with its credentials masked and starts no re-sync', async () => {
    fakes.clearAllCachedData.mockRejectedValue(new Error('database is locked (http://tv.example.com/get.php?username=anna&password=hunter2)'));
    render(<DataRefreshTab />);
    await confirmClear('Clear All Cached Data');
    const alert = await screen.findByRole('alert');
    expect(alert.textContent).toContain('database is locked');
    expect(alert.textContent).not.toMatch(/anna|hunter2/);
    expect(fakes.syncAllSources).not.toHaveBeenCalled();
    expect(useUIStore.getState()).toMatchObject({ cacheClearing: false, channelSyncing: false });
  });

  it('re-syncs every source after a clear, with the stored concurrency, then resets the flags', async () => {
    useSettingsStore.setState({ epgSyncConcurrency: 3 });
    const steps = [];
    fakes.clearAllCachedData.mockImplementation(async () => { steps.push(['clear', useUIStore.getState().cacheClearing]); });
    const sync = deferred();
    fakes.syncAllSources.mockImplementation((progress, concurrency) => {
      steps.push(['sync', concurrency, useUIStore.getState().cacheClearing]);
      return sync.promise;
    });
    render(<DataRefreshTab />);
    await confirmClear('Clear All Cached Data');
    expect(steps).toEqual([['clear', true], ['sync', 3, false]]);
    expect(useUIStore.getState().channelSyncing).toBe(true);
    expect(screen.getByRole('status').textContent).toBe('Re-syncing sources...');
    expect(screen.getByRole('button', { name: 'Clear EPG Cache' }).disabled).toBe(true);
    await act(async () => sync.resolve({}));
    expect(useUIStore.getState()).toMatchObject({ channelSyncing: false, syncStatusMessage: null });
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('clears the guide cache after its own question and says so', async () => {
    fakes.clearEpgCacheOnly.mockResolvedValue(undefined);
    render(<DataRefreshTab />);
    fireEvent.click(screen.getByRole('button', { name: 'Clear EPG Cache' }));
    expect(screen.getByText('Clear all EPG data? Your channel list and sources will be preserved.')).toBeTruthy();
    await confirmClear('Clear EPG Cache');
    expect(fakes.clearEpgCacheOnly).toHaveBeenCalledTimes(1);
    expect(fakes.clearAllCachedData).not.toHaveBeenCalled();
    expect(screen.getByText('EPG cache cleared. It will be re-downloaded on the next sync.')).toBeTruthy();
  });
});

describe('the Stalker preferences tab', () => {
  it.each([
    ['7', 'Enter', 7],
    ['12', 'blur', 12],
    ['1', 'blur', 1],
    ['-2', 'Enter', 4],
    ['0', 'Enter', 4],
    ['13', 'blur', 4],
    ['3.5', 'Enter', 4],
    ['', 'blur', 4],
  ])('applies %j on %s as %j', (typed, how, stored) => {
    render(<StalkerPrefsTab />);
    const field = screen.getByLabelText('VOD page fetch concurrency');
    fireEvent.change(field, { target: { value: typed } });
    expect(useSettingsStore.getState().stalkerVodPageConcurrency).toBe(4);
    if (how === 'Enter') fireEvent.keyDown(field, { key: 'Enter' });
    else fireEvent.blur(field);
    expect(useSettingsStore.getState().stalkerVodPageConcurrency).toBe(stored);
    expect(field.value).toBe(String(stored));
    expect(updateSettings).toHaveBeenCalledTimes(stored === 4 ? 0 : 1);
  });
});

describe('the global user agent tab', () => {
  it('writes a preset or the typed text at once, without line breaks', () => {
    render(<GlobalUserAgentTab />);
    fireEvent.click(screen.getByRole('button', { name: 'TiviMate' }));
    expect(updateSettings).toHaveBeenLastCalledWith({ globalLiveTvUserAgent: 'TiviMate/4.6.0' });
    expect(screen.getByRole('button', { name: 'TiviMate' }).getAttribute('aria-pressed')).toBe('true');
    const field = screen.getByLabelText('User agent');
    fireEvent.change(field, { target: { value: 'Agent/1\r\nX-Extra: 1' } });
    expect(updateSettings).toHaveBeenLastCalledWith({ globalLiveTvUserAgent: 'Agent/1X-Extra: 1' });
    expect(field.value).toBe('Agent/1X-Extra: 1');
  });
});
