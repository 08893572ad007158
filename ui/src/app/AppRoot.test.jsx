import { Profiler, useEffect } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { installFakeShell } from '../test/fakeShell.js';
import { useSettingsStore } from '../settings/store.js';
import { useUIStore } from '../uiState/uiStore.js';
import { appSeams, provideAppSeams } from './seams.js';
import AppRoot from './AppRoot.jsx';

const press = (key, code = key) => act(async () => {
  fireEvent.keyDown(window, { key, code });
});
const navigate = (view) => act(() => {
  window.dispatchEvent(new CustomEvent('kemra:navigate-view', { detail: { view } }));
});
const placeholder = (view) => document.querySelector(`[data-view-placeholder="${view}"]`);

let fullscreen;
beforeEach(() => {
  fullscreen = false;
  installFakeShell({ commands: { mpv_set_property: () => null, mpv_set_geometry: () => null } });
  window.mpv = {
    isFullscreen: async () => fullscreen,
    setFullscreen: async (on) => { fullscreen = on; },
    setProperty: async () => {},
  };
  window.storage = { getSettings: async () => ({ data: {} }), updateSettings: async () => {} };
});
afterEach(() => {
  useUIStore.setState({ navHiddenTabs: [] });
  useSettingsStore.setState({ jellyfinEnabled: false, shortcuts: {} });
  vi.useRealTimers();
});

describe('the app root', () => {
  it('opens the guide on "g" and keeps typing in the search field out of the shortcuts', async () => {
    render(<AppRoot />);
    const search = screen.getByPlaceholderText('Search Channels & EPG');
    act(() => {
      fireEvent.keyDown(search, { key: 'x', code: 'KeyX' });
    });
    expect(placeholder('stremio')).toBeNull();
    await press('g', 'KeyG');
    expect(placeholder('guide')).not.toBeNull();
    expect(document.querySelector('.app').className).toContain('active-view-guide');
  });

  it('leaves full screen on the first Escape and closes the view on the second', async () => {
    render(<AppRoot />);
    await press('r', 'KeyR');
    expect(document.querySelector('.app').className).toContain('active-view-dvr');
    fullscreen = true;
    await press('Escape');
    expect([fullscreen, document.querySelector('.app').className.includes('active-view-dvr')]).toEqual([false, true]);
    await press('Escape');
    expect(document.querySelector('.app').className).toContain('active-view-none');
  });

  it('hides a tab\'s button but still opens the view by name', () => {
    useUIStore.setState({ navHiddenTabs: ['movies', 'calendar'] });
    render(<AppRoot />);
    const labels = [...document.querySelectorAll('.segmented-btn')].map((button) => button.textContent);
    expect(labels).toEqual(['Live TV', 'Series', 'DVR', 'Sports', 'Strem', 'Nuvio']);
    expect(screen.queryByTitle('TV Calendar')).toBeNull();
    navigate('movies');
    expect(placeholder('movies')).not.toBeNull();
    navigate('jellyfin');
    expect(document.querySelector('.app').className).toContain('active-view-movies');
  });

  it('shows the shortcuts overlay with overrides and closes it on Escape alone', async () => {
    useSettingsStore.setState({ shortcuts: { togglePlay: 'p' } });
    render(<AppRoot />);
    await press('g', 'KeyG');
    await press('/', 'Slash');
    const dialog = screen.getByRole('dialog', { name: 'Keyboard Shortcuts' });
    const row = [...dialog.querySelectorAll('li')].find((item) => item.textContent.startsWith('Play / Pause'));
    expect(row.querySelector('kbd').textContent).toBe('P');
    fullscreen = true;
    await press('Escape');
    expect(screen.queryByRole('dialog', { name: 'Keyboard Shortcuts' })).toBeNull();
    expect(placeholder('guide')).not.toBeNull();
    expect(fullscreen).toBe(true);
  });

  it('plays and pauses on a rebound key in either case, and no longer on the space bar', async () => {
    useSettingsStore.setState({ shortcuts: { togglePlay: 'p' } });
    window.mpv.resume = vi.fn(async () => {});
    render(<AppRoot />);
    await press(' ', 'Space');
    expect(window.mpv.resume).not.toHaveBeenCalled();
    await press('P', 'KeyP');
    await press('p', 'KeyP');
    await vi.waitFor(() => expect(window.mpv.resume).toHaveBeenCalledTimes(2));
  });

  it('steps up from the first channel of the guide\'s list to its last', async () => {
    const shown = ['a', 'b', 'c'].map((id) => ({ stream_id: id, source_id: 's1', name: id, direct_url: `http://127.0.0.1:9/${id}.ts` }));
    window.mpv.load = vi.fn(async () => ({ success: true }));
    function FakeGuide({ onShownChannels, onPlayChannel }) {
      useEffect(() => onShownChannels(shown), [onShownChannels]);
      return <button type="button" onClick={() => onPlayChannel(shown[0])}>first</button>;
    }
    const before = appSeams.views;
    provideAppSeams({ views: { ...before, guide: FakeGuide } });
    try {
      render(<AppRoot />);
      await press('g', 'KeyG');
      await act(async () => { fireEvent.click(screen.getByText('first')); });
      await vi.waitFor(() => expect(window.mpv.load).toHaveBeenCalledTimes(1));
      await press('ArrowUp');
      await vi.waitFor(() => expect(window.mpv.load.mock.calls.map(([url]) => url))
        .toEqual(['http://127.0.0.1:9/a.ts', 'http://127.0.0.1:9/c.ts']));
    } finally {
      provideAppSeams({ views: before });
    }
  });

  it('leaves the guide its arrow keys and seeks with them only over the full-window player', async () => {
    window.mpv.seek = vi.fn(async () => {});
    const guideKeys = [];
    function FakeGuide({ visible }) {
      // As the guide does: a key another handler already claimed is not its own.
      useEffect(() => {
        if (!visible) return undefined;
        const onKey = (event) => { if (!event.defaultPrevented) guideKeys.push(event.key); };
        window.addEventListener('keydown', onKey);
        return () => window.removeEventListener('keydown', onKey);
      }, [visible]);
      return null;
    }
    const before = appSeams.views;
    provideAppSeams({ views: { ...before, guide: FakeGuide } });
    try {
      render(<AppRoot />);
      await press('g', 'KeyG');
      await press('ArrowRight');
      await press('ArrowLeft');
      expect(guideKeys).toEqual(['ArrowRight', 'ArrowLeft']);
      await press('Escape');
      await press('ArrowRight');
      await vi.waitFor(() => expect(window.mpv.seek.mock.calls).toEqual([[10]]));
      expect(guideKeys).toEqual(['ArrowRight', 'ArrowLeft']);
    } finally {
      provideAppSeams({ views: before });
    }
  });

  it('plays the guide\'s row on Enter, not the title-bar button that opened a view before', async () => {
    const played = [];
    function FakeGuide() {
      return (
        <div className="guide-channel-row currently-playing">
          <div
            className="guide-channel-info"
            role="button"
            tabIndex={0}
            onKeyDown={(event) => { if (event.key === 'Enter') played.push('row'); }}
          >
            row
          </div>
        </div>
      );
    }
    const before = { views: appSeams.views, spatialNavigation: appSeams.spatialNavigation };
    const focusRow = () => {
      const row = document.querySelector('.guide-channel-row.currently-playing .guide-channel-info');
      row?.focus();
      return Boolean(row);
    };
    provideAppSeams({
      views: { ...before.views, guide: FakeGuide },
      spatialNavigation: { ...before.spatialNavigation, focusGuideRow: focusRow },
    });
    try {
      render(<AppRoot />);
      const series = document.querySelector('.segmented-btn[data-view="series"]');
      act(() => series.focus());
      // Enter on a focused button clicks it.
      await act(async () => {
        fireEvent.keyDown(series, { key: 'Enter', code: 'Enter' });
        fireEvent.click(series);
      });
      expect(document.querySelector('.app').className).toContain('active-view-series');
      await act(async () => { fireEvent.keyDown(document.activeElement, { key: 'g', code: 'KeyG' }); });
      expect(document.querySelector('.app').className).toContain('active-view-guide');
      await vi.waitFor(() => expect(document.activeElement?.textContent).toBe('row'));
      fireEvent.keyDown(document.activeElement, { key: 'Enter', code: 'Enter' });
      expect(played).toEqual(['row']);
      expect(document.querySelector('.app').className).toContain('active-view-guide');
    } finally {
      provideAppSeams(before);
    }
  });

  it('leaves the title-bar search on Escape and keeps the guide it opened', async () => {
    render(<AppRoot />);
    const search = screen.getByPlaceholderText('Search Channels & EPG');
    act(() => search.focus());
    fireEvent.change(search, { target: { value: 'news' } });
    expect(document.querySelector('.app').className).toContain('active-view-guide');
    await act(async () => { fireEvent.keyDown(search, { key: 'Escape', code: 'Escape' }); });
    expect(document.activeElement).not.toBe(search);
    expect(search.value).toBe('news');
    expect(document.querySelector('.app').className).toContain('active-view-guide');
  });

  it('mounts a view for its exit step and removes it afterwards', async () => {
    vi.useFakeTimers();
    render(<AppRoot />);
    await press('u', 'KeyU');
    act(() => { vi.advanceTimersByTime(10); });
    expect(placeholder('sports').parentElement.className).toBe('view-transition-container view-enter-active');
    expect(placeholder('sports').parentElement.hasAttribute('inert')).toBe(false);
    await press('u', 'KeyU');
    expect(placeholder('sports').parentElement.className).toBe('view-transition-container view-exit-active');
    expect(placeholder('sports').parentElement.hasAttribute('inert')).toBe(true);
    act(() => { vi.advanceTimersByTime(220); });
    expect(placeholder('sports')).toBeNull();
  });

  it('fills a registered field from the phone remote, and leaves it alone on cancel', () => {
    const field = { setValue: vi.fn(), commit: vi.fn() };
    const before = appSeams.getRemoteField;
    provideAppSeams({ getRemoteField: (id) => (id === 'f1' ? field : null) });
    try {
      render(<AppRoot />);
      const send = (detail) => act(() => {
        window.dispatchEvent(new CustomEvent('kemra:remote-text-input', { detail }));
      });
      send({ fieldId: 'f1', text: 'abc', commit: true });
      send({ fieldId: 'f1', text: 'zzz', cancel: true });
      send({ fieldId: 'other', text: 'x' });
      expect(field.setValue.mock.calls).toEqual([['abc']]);
      expect(field.commit.mock.calls).toEqual([['abc']]);
    } finally {
      provideAppSeams({ getRemoteField: before });
    }
  });

  it('shows the sync toast while a sync runs, until it is closed for that sync', () => {
    render(<AppRoot />);
    act(() => useUIStore.setState({ channelSyncing: true, syncProgress: { done: 1, total: 4 } }));
    const toast = () => document.querySelector('.sync-progress-toast');
    expect(toast().textContent).toContain('During sync, performance may be slower.');
    expect(toast().querySelector('[role="progressbar"]').getAttribute('aria-valuenow')).toBe('25');
    fireEvent.click(toast().querySelector('.sync-progress-close'));
    expect(toast()).toBeNull();
    act(() => useUIStore.setState({ channelSyncing: false, syncProgress: null }));
    act(() => useUIStore.setState({ vodSyncing: true }));
    expect(toast().textContent).toContain('Syncing VOD...');
    expect(toast().querySelector('[role="progressbar"]')).toBeNull();
    act(() => useUIStore.setState({ vodSyncing: false }));
  });

  it('asks about an unsaved Nuvio home layout before the settings popup on its tab closes', async () => {
    render(<AppRoot />);
    act(() => {
      window.dispatchEvent(new CustomEvent('open-settings', { detail: { tab: 'nuvio' } }));
    });
    act(() => useUIStore.setState({ nuvioHasUnsavedHomeLayout: true }));
    navigate('settings');
    expect(screen.getByText('Changes aren\'t saved, would you like to save homepage layout?')).not.toBeNull();
    expect(document.querySelector('.settings-modal')).not.toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Discard Changes' }));
    expect(document.querySelector('.settings-modal')).toBeNull();
    expect(useUIStore.getState().nuvioHasUnsavedHomeLayout).toBe(false);
  });

  it('renders again for the settings it draws with and for no other', () => {
    const commits = [];
    render(<Profiler id="root" onRender={(id, phase) => commits.push(phase)}><AppRoot /></Profiler>);
    commits.length = 0;
    act(() => {
      const store = useSettingsStore.getState();
      store.setTheme('light');
      store.setAppFontFamily('system');
      store.setUiScale(120);
    });
    expect(commits).toEqual([]);
    act(() => useSettingsStore.getState().setJellyfinEnabled(true));
    expect(commits.length).toBeGreaterThan(0);
    expect(document.querySelector('.segmented-btn[data-view="jellyfin"]')).not.toBeNull();
  });
});

describe('the app root\'s neighbours', () => {
  const provided = (names) => {
    const before = Object.fromEntries(names.map((name) => [name, appSeams[name]]));
    return () => {
      cleanup();
      provideAppSeams(before);
    };
  };

  it('closes the details overlay at Back, telling Jellyfin the series the overlay asked for', async () => {
    const restore = provided(['usePlayerCore', 'PlaybackDetailsOverlay']);
    const shell = installFakeShell({ commands: { mpv_set_geometry: () => null, jellyfin_embed_notify_playback_ended: () => null } });
    const handleStop = vi.fn(async () => {});
    const overlay = vi.fn(({ open, onOpenAppDetails }) => (open
      ? <div role="dialog" aria-label="About"><button type="button" onClick={onOpenAppDetails}>All episodes</button></div> : null));
    provideAppSeams({
      PlaybackDetailsOverlay: overlay,
      usePlayerCore: () => ({
        currentChannel: { stream_id: 'vod', name: 'Episode' },
        vodInfo: { source_id: 'jellyfin', title: 'Episode', jellyfinItemId: 'e1', jellyfinSeriesId: 's9' },
        playing: true, position: 2, handleStop,
      }),
    });
    try {
      render(<AppRoot />);
      const openDetails = () => fireEvent.click(screen.getByTitle('About this title'));
      openDetails();
      expect(screen.getByRole('dialog', { name: 'About' })).not.toBeNull();
      await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Back' })));
      expect(screen.queryByRole('dialog', { name: 'About' })).toBeNull();
      expect(shell.callsOf('jellyfin_embed_notify_playback_ended')).toEqual([{ positionTicks: 20_000_000 }]);

      openDetails();
      await act(async () => fireEvent.click(screen.getByRole('button', { name: 'All episodes' })));
      expect(screen.queryByRole('dialog', { name: 'About' })).toBeNull();
      expect(shell.callsOf('jellyfin_embed_notify_playback_ended')[1]).toEqual({ positionTicks: 20_000_000, targetItemId: 's9' });
      expect(handleStop).toHaveBeenCalledTimes(2);
    } finally {
      restore();
    }
  });

  it('keeps the Discord presence in step with its settings and the view, and hands it the now-playing record', async () => {
    const restore = provided(['useDiscordPresence', 'setDiscordNowPlaying']);
    const presence = vi.fn();
    const setDiscordNowPlaying = vi.fn(async () => {});
    provideAppSeams({ useDiscordPresence: presence, setDiscordNowPlaying });
    try {
      render(<AppRoot />);
      const last = () => presence.mock.calls.at(-1);
      expect(last()).toEqual([{
        discordRichPresence: false, discordHideTitle: false, discordShowWhenPaused: true, discordShowWhenBrowsing: true,
        discordShowPoster: true, discordShowTimestamp: true,
      }, 'none']);
      navigate('dvr');
      expect(last()[1]).toBe('dvr');
      navigate('settings');
      expect(last()[1]).toBe('settings');
      act(() => useSettingsStore.getState().setDiscordRichPresence(true));
      expect(last()[0].discordRichPresence).toBe(true);
      await vi.waitFor(() => expect(setDiscordNowPlaying).toHaveBeenCalledWith(null));
    } finally {
      restore();
      useSettingsStore.setState({ discordRichPresence: false });
    }
  });

  it('hands the phone remote the category list', () => {
    const restore = provided(['useRemoteSync', 'useCategories']);
    const categories = [{ category_id: 'c1', category_name: 'News' }];
    const remote = vi.fn(() => ({ isRemoteClientConnected: false }));
    provideAppSeams({ useRemoteSync: remote, useCategories: () => categories });
    try {
      render(<AppRoot />);
      expect(remote.mock.calls.at(-1)[0].categories).toBe(categories);
    } finally {
      restore();
    }
  });
});
