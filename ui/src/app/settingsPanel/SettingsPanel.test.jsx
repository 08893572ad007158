import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import '../../i18n/index.js';
import { useUIStore } from '../../uiState/uiStore.js';
import { useSettingsStore } from '../../settings/store.js';
import SettingsPanel from './SettingsPanel.jsx';
import { SETTINGS_TABS } from './tabs.js';

const active = () => document.querySelector('.settings-nav-item.active')?.dataset.key;
const content = () => document.querySelector('.settings-content');
const tab = (id) => fireEvent.click(document.querySelector(`.settings-nav-item[data-key="${id}"]`));

beforeEach(() => {
  window.storage = {
    getSettings: vi.fn(async () => ({ success: true, data: {} })),
    getSources: vi.fn(async () => ({ data: [] })),
    updateSettings: vi.fn(async () => ({ success: true })),
    debouncedUpdateSettings: vi.fn(),
  };
  useSettingsStore.setState({ v3DefaultMigrated: true, layoutSettingsLoaded: true });
});

afterEach(() => {
  delete window.storage;
  localStorage.clear();
  useUIStore.setState({ nuvioHasUnsavedHomeLayout: false, nuvioTabSaveFn: null });
});

describe('the settings panel', () => {
  it('shows no screen before the stored settings reached the store', () => {
    useSettingsStore.setState({ layoutSettingsLoaded: false, rememberLastChannels: true });
    render(<SettingsPanel initialTab="startup" onClose={() => {}} />);
    expect(document.querySelector('#remember-last-channels')).toBeNull();
    expect(screen.getByRole('status')).toBeTruthy();
    act(() => useSettingsStore.setState({ layoutSettingsLoaded: true }));
    expect(document.querySelector('#remember-last-channels').checked).toBe(true);
  });

  it('lists the 24 tabs in order and opens on the given tab', () => {
    render(<SettingsPanel initialTab="nuvio" onClose={() => {}} />);
    expect([...document.querySelectorAll('.settings-nav-item')].map((node) => node.dataset.key)).toEqual(SETTINGS_TABS);
    expect(document.querySelector('.settings-nav-item[data-key="export-import"]').textContent).toBe('Export / Import');
    expect(active()).toBe('nuvio');
    expect(content().textContent).toContain('Connect your Nuvio account');
  });

  it('opens a search result on its tab and sub-tab', () => {
    render(<SettingsPanel onClose={() => {}} />);
    expect(active()).toBe('sources');
    fireEvent.change(screen.getByPlaceholderText('Search settings...'), { target: { value: 'max search' } });
    fireEvent.click(screen.getByText('results', { exact: false, selector: '.settings-search-item-label span' }));
    expect(active()).toBe('livetv');
    expect(content().dataset.subTab).toBe('search');
    fireEvent.change(screen.getByPlaceholderText('Search settings...'), { target: { value: 'RPDB API' } });
    fireEvent.click(document.querySelector('[data-entry="rpdb-api-key"]'));
    expect(active()).toBe('metadata');
    expect(screen.getByRole('tab', { name: 'RPDB' }).getAttribute('aria-selected')).toBe('true');
    fireEvent.change(screen.getByPlaceholderText('Search settings...'), { target: { value: 'global epg' } });
    fireEvent.click(document.querySelector('[data-entry="global-epg-links"]'));
    expect(active()).toBe('sources');
    expect(screen.getByRole('tab', { name: 'EPG Sources' }).getAttribute('aria-selected')).toBe('true');
  });

  it('uses a sub-tab from the app root once: back on the tab later, its screen opens on its default', () => {
    const consumed = vi.fn();
    render(<SettingsPanel initialTab="metadata" pendingSubTabFromParent="rpdb" onConsumePendingSubTab={consumed} onClose={() => {}} />);
    expect(consumed).toHaveBeenCalledTimes(1);
    expect(screen.getByRole('tab', { name: 'RPDB' }).getAttribute('aria-selected')).toBe('true');
    tab('about');
    tab('metadata');
    expect(screen.getByRole('tab', { name: 'TMDB' }).getAttribute('aria-selected')).toBe('true');
    expect(content().dataset.subTab).toBeUndefined();
  });

  it('keeps an unsaved source form while another tab is visited, until the panel closes', async () => {
    const { unmount } = render(<SettingsPanel onClose={() => {}} />);
    fireEvent.click(await screen.findByRole('button', { name: '+ Add Playlist' }));
    fireEvent.click(screen.getByRole('button', { name: 'Xtream Codes' }));
    fireEvent.change(screen.getByLabelText('Name'), { target: { value: 'Provider' } });
    fireEvent.change(screen.getByLabelText('Host URL'), { target: { value: 'http://192.168.1.10:8080' } });
    fireEvent.change(screen.getByLabelText('Username'), { target: { value: 'anna' } });
    fireEvent.change(document.querySelector('#source-additional-epg-new'), { target: { value: 'http://guide.example.com/epg.xml' } });
    tab('security');
    expect(document.querySelector('#allow-lan-sources')).not.toBeNull();
    tab('sources');
    expect(screen.getByLabelText('Name').value).toBe('Provider');
    expect(screen.getByLabelText('Host URL').value).toBe('http://192.168.1.10:8080');
    expect(screen.getByLabelText('Username').value).toBe('anna');
    expect(document.querySelector('#source-additional-epg-new').value).toBe('http://guide.example.com/epg.xml');
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    tab('about');
    tab('sources');
    expect(await screen.findByRole('button', { name: '+ Add Playlist' })).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: '+ Add Playlist' }));
    fireEvent.change(screen.getByLabelText('Name'), { target: { value: 'Left open' } });
    unmount();
    render(<SettingsPanel onClose={() => {}} />);
    expect(await screen.findByRole('button', { name: '+ Add Playlist' })).toBeTruthy();
    expect(screen.queryByLabelText('Name')).toBeNull();
  });

  it('opens LiveTV on the sub-tab the app root hands over, and its changes reach the stores', async () => {
    const before = { settings: useSettingsStore.getState(), ui: useUIStore.getState() };
    try {
      render(<SettingsPanel initialTab="livetv" pendingSubTabFromParent="widgets" onConsumePendingSubTab={() => {}} onClose={() => {}} />);
      expect(screen.getByRole('tab', { name: 'Widgets & Scales' }).getAttribute('aria-selected')).toBe('true');
      fireEvent.click(within(document.querySelector('[data-group="widgets"]')).getByRole('button', { name: '150%' }));
      expect(useSettingsStore.getState().widgetScale).toBe(1.5);
      expect(window.storage.debouncedUpdateSettings).toHaveBeenCalledWith({ widgetScale: 1.5 });

      fireEvent.click(screen.getByRole('tab', { name: 'EPG Grid' }));
      fireEvent.change(screen.getByRole('textbox', { name: 'Overlay Height' }), { target: { value: '150' } });
      fireEvent.click(document.querySelector('#livetv-epgShowDate'));
      await waitFor(() => expect(window.storage.updateSettings).toHaveBeenCalledWith({ epgShowDate: true }));
      expect(window.storage.updateSettings).toHaveBeenCalledWith({ transparentGuideHeight: 100 });
      expect(useSettingsStore.getState().transparentGuideHeight).toBe(100);
      expect(useUIStore.getState().epgShowDate).toBe(true);

      fireEvent.click(screen.getByRole('tab', { name: 'Sort & Channels' }));
      fireEvent.change(screen.getByLabelText('Sort Order', { selector: '#livetv-channel-sort' }), { target: { value: 'number' } });
      fireEvent.change(screen.getByLabelText('Sidebar Drag Reorder Hotkey'), { target: { value: 'Meta' } });
      expect(useUIStore.getState()).toMatchObject({ channelSortOrder: 'number', sidebarDragHotkey: 'Meta' });
      expect(screen.getByRole('option', { name: 'Super (Meta) Key' }).selected).toBe(true);
      await waitFor(() => expect(window.storage.updateSettings).toHaveBeenCalledWith({ channelSortOrder: 'number' }));
    } finally {
      useSettingsStore.setState(before.settings, true);
      useUIStore.setState(before.ui, true);
      localStorage.removeItem('sidebar_drag_hotkey');
    }
  });

  it('keeps the full-screen choice in local storage', () => {
    const { unmount } = render(<SettingsPanel onClose={() => {}} />);
    fireEvent.click(screen.getByRole('button', { name: 'Fullscreen' }));
    expect(localStorage.getItem('settings_fullscreen')).toBe('true');
    expect(document.querySelector('.settings-overlay--fullscreen')).not.toBeNull();
    unmount();
    render(<SettingsPanel onClose={() => {}} />);
    expect(document.querySelector('.settings-panel--fullscreen')).not.toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Exit Fullscreen' }));
    expect(localStorage.getItem('settings_fullscreen')).toBe('false');
  });

  it('migrates the design when the marker is missing', async () => {
    useSettingsStore.setState({ v3DefaultMigrated: false, modernUiEnabled: 'v2' });
    render(<SettingsPanel onClose={() => {}} />);
    expect(useSettingsStore.getState().modernUiEnabled).toBe('v3');
    await waitFor(() => expect(window.storage.updateSettings).toHaveBeenCalledWith({ modernUiEnabled: 'v3', v3DefaultMigrated: true }));
  });
});

describe('leaving the Nuvio tab with an unsaved home layout', () => {
  const openOnNuvio = (save) => {
    useUIStore.setState({ nuvioHasUnsavedHomeLayout: true, nuvioTabSaveFn: save });
    const onClose = vi.fn();
    render(<SettingsPanel initialTab="nuvio" onClose={onClose} />);
    return onClose;
  };

  it.each([
    ['Save', async () => {}, 'theme', 1],
    ['Discard Changes', async () => {}, 'theme', 0],
    ['Save', async () => { throw new Error('disk full'); }, 'nuvio', 1],
  ])('"%s" %#: ends on the right tab and runs the save only when asked', async (button, saveImpl, endsOn, saveCalls) => {
    const save = vi.fn(saveImpl);
    openOnNuvio(save);
    tab('theme');
    expect(active()).toBe('nuvio');
    expect(screen.getByText("Changes aren't saved, would you like to save homepage layout?")).toBeTruthy();
    await act(async () => fireEvent.click(screen.getByRole('button', { name: button })));
    expect(active()).toBe(endsOn);
    expect(save).toHaveBeenCalledTimes(saveCalls);
    expect(useUIStore.getState().nuvioHasUnsavedHomeLayout).toBe(endsOn === 'nuvio');
  });

  it('asks before closing too, and a failing save keeps the panel open', async () => {
    const onClose = openOnNuvio(async () => { throw new Error('offline'); });
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Save' })));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Discard Changes' })));
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});

describe('the Strem tab', () => {
  it('changes the app root copies and the store, and writes each change', async () => {
    const { useAppRootSettings } = await import('../appRootSettings.js');
    const initial = useAppRootSettings.getState();
    useSettingsStore.setState({ stremioBadgeSize: 100 });
    render(<SettingsPanel initialTab="strem" onClose={() => {}} />);
    expect(content().textContent).toContain('Choose how streams from Stremio addons are played.');
    await act(async () => fireEvent.click(screen.getByRole('radio', { name: 'Auto-play' })));
    await act(async () => fireEvent.change(screen.getByLabelText('Badge Scale (100%)'), { target: { value: '150' } }));
    await act(async () => fireEvent.click(screen.getByLabelText('Enable Badges')));
    expect(useAppRootSettings.getState()).toMatchObject({ stremioStreamPickerMode: 'autoplay', showStremioStreamBadges: false });
    expect(useSettingsStore.getState().stremioBadgeSize).toBe(150);
    expect(window.storage.updateSettings).toHaveBeenCalledWith({ stremioStreamPickerMode: 'autoplay' });
    expect(window.storage.updateSettings).toHaveBeenCalledWith({ showStremioStreamBadges: false });
    expect(screen.queryByText('LIVE PREVIEW')).toBeNull();
    useAppRootSettings.setState(initial, true);
  });

  it('works outside the panel too, as the Stremio page shows it', async () => {
    const { useAppRootSettings } = await import('../appRootSettings.js');
    const { StremTab } = await import('./StremTab.jsx');
    const initial = useAppRootSettings.getState();
    render(<StremTab />);
    await act(async () => fireEvent.click(screen.getByLabelText('Cache Fetch Results')));
    expect(useAppRootSettings.getState().stremioCacheFetchResults).toBe(true);
    expect(window.storage.updateSettings).toHaveBeenCalledWith({ stremioCacheFetchResults: true });
    expect(screen.getByText('Cache Expiration (5m)')).toBeTruthy();
    useAppRootSettings.setState(initial, true);
  });
});
