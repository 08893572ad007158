import { Profiler, useEffect } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { installFakeShell } from '../test/fakeShell.js';
import { useSettingsStore } from '../settings/store.js';
import { useUIStore } from '../uiState/uiStore.js';
import { focusGuideRow, registerRemoteTextField } from '../navigation/index.js';
import AppRoot from './AppRoot.jsx';

// The app root's neighbours, replaced: a player core that records what it is asked, a guide each test may
// draw, and a settings popup without its screens.
const fakes = vi.hoisted(() => ({ guide: null, core: null, sports: null }));
vi.mock('../player/usePlayerCore.js', async () => {
  const { useState } = await import('react');
  return {
    usePlayerCore: () => {
      const [currentChannel, setCurrentChannel] = useState(null);
      return {
        currentChannel, playing: true, position: 0, duration: 0, volume: 100, vodInfo: null,
        handlePlayChannel: async (channel) => {
          fakes.core.loads.push(channel.direct_url);
          setCurrentChannel(channel);
          return true;
        },
        handleTogglePlay: fakes.core.togglePlay,
        handleSeek: fakes.core.seek,
        handleStop: async () => setCurrentChannel(null),
        handlePlayVod: async (item) => {
          fakes.core.loads.push(item.url);
          setCurrentChannel({ stream_id: 'vod', name: item.title, direct_url: item.url });
          return true;
        },
        handlePlayRecording: async (record, onLoaded) => {
          fakes.core.loads.push(record.file_path);
          setCurrentChannel({ stream_id: `recording_${record.id}`, name: record.program_title, direct_url: record.file_path });
          onLoaded();
          return true;
        },
      };
    },
  };
});
vi.mock('../guide/index.js', async (importOriginal) => {
  const { createElement } = await import('react');
  return {
    ...await importOriginal(),
    GuideRoute: (props) => createElement(fakes.guide ?? (() => createElement('div', { 'data-fake-guide': '' })), props),
  };
});
// The DVR view offers one recording to play.
vi.mock('../dvr/index.js', async (importOriginal) => {
  const { createElement } = await import('react');
  const recording = { id: 9, file_path: '/rec/9.ts', status: 'completed', program_title: 'News at Nine' };
  return {
    ...await importOriginal(),
    DvrDashboard: ({ onPlay }) => createElement('button', { type: 'button', 'data-fake-dvr': '', onClick: () => onPlay(recording) }, 'Play'),
  };
});
// The Movies and Series pages offer one item to play.
vi.mock('../vod/index.js', async (importOriginal) => {
  const { createElement } = await import('react');
  return {
    ...await importOriginal(),
    VodPage: ({ type, onPlay }) => createElement('button', {
      type: 'button', 'data-fake-vod': type, onClick: () => onPlay({ url: `/vod/${type}.mkv`, title: 'Film', type, source_id: 's1' }),
    }, 'Play'),
  };
});
// The sports view hands on what it is given and searches one game.
vi.mock('../sports/screens/index.js', async () => {
  const { createElement } = await import('react');
  return {
    SportsHub: (props) => {
      fakes.sports = props;
      return createElement('div', { className: 'sports-hub' },
        createElement('button', { type: 'button', onClick: () => props.onSearchChannels('Ridge Bears') }, 'Find game'));
    },
  };
});
vi.mock('./settingsPanel/index.js', async () => {
  const { createElement } = await import('react');
  return { SettingsPopup: () => createElement('div', { className: 'modal settings-modal', role: 'dialog' }) };
});
vi.mock('../navigation/index.js', async (importOriginal) => ({ ...await importOriginal(), focusGuideRow: vi.fn(() => false) }));

const press = (key, code = key) => act(async () => {
  fireEvent.keyDown(window, { key, code });
});
const navigate = (view) => act(() => {
  window.dispatchEvent(new CustomEvent('kemra:navigate-view', { detail: { view } }));
});
const placeholder = (view) => document.querySelector(`[data-view-placeholder="${view}"]`);
const guideShown = () => document.querySelector('[data-fake-guide]') !== null;

let fullscreen;
beforeEach(() => {
  fakes.guide = null;
  fakes.core = { loads: [], togglePlay: vi.fn(), seek: vi.fn() };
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
  useSettingsStore.setState({ jellyfinEnabled: false, shortcuts: {}, castEnabled: false });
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
    expect(guideShown()).toBe(true);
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
    expect(document.querySelector('[data-fake-vod="movie"]')).not.toBeNull();
    navigate('jellyfin');
    expect(document.querySelector('.app').className).toContain('active-view-movies');
  });

  it.each([
    [[], true],
    [['cast'], false],
  ])('with hidden tabs %j the title bar\'s Cast button shows: %s, and turns Cast on', async (hiddenTabs, shown) => {
    useUIStore.setState({ navHiddenTabs: hiddenTabs });
    render(<AppRoot />);
    const button = screen.queryByTitle('Google Cast (disabled)');
    expect(button !== null).toBe(shown);
    if (!shown) return;
    fireEvent.click(button);
    await act(async () => { fireEvent.click(screen.getByRole('button', { name: 'Enable' })); });
    expect(useSettingsStore.getState().castEnabled).toBe(true);
    expect(screen.getByTitle('Google Cast')).toBeTruthy();
  });

  it('plays a recording from the DVR view over the full window and goes back there on Back', async () => {
    render(<AppRoot />);
    navigate('dvr');
    await act(async () => fireEvent.click(document.querySelector('[data-fake-dvr]')));
    expect(fakes.core.loads).toEqual(['/rec/9.ts']);
    expect(document.querySelector('.app').className).toContain('active-view-none');
    await act(async () => fireEvent.click(document.querySelector('.now-playing-back')));
    expect(document.querySelector('.app').className).toContain('active-view-dvr');
  });

  it.each([['movies', 'movie'], ['series', 'series']])('plays an item of the %s page over the full window, opens its details and goes back there on Back', async (view, type) => {
    render(<AppRoot />);
    navigate(view);
    await act(async () => fireEvent.click(document.querySelector(`[data-fake-vod="${type}"]`)));
    expect(fakes.core.loads).toEqual([`/vod/${type}.mkv`]);
    expect(document.querySelector('.app').className).toContain('active-view-none');
    await act(async () => fireEvent.click(screen.getByTitle('About this title')));
    const details = screen.getByRole('dialog', { name: 'About this title' });
    await act(async () => fireEvent.click(within(details).getByRole('button', { name: 'Close' })));
    expect(screen.queryByRole('dialog', { name: 'About this title' })).toBeNull();
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Back' })));
    expect(document.querySelector('.app').className).toContain(`active-view-${view}`);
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
    expect(guideShown()).toBe(true);
    expect(fullscreen).toBe(true);
  });

  it('plays and pauses on a rebound key in either case, and no longer on the space bar', async () => {
    useSettingsStore.setState({ shortcuts: { togglePlay: 'p' } });
    render(<AppRoot />);
    await press(' ', 'Space');
    expect(fakes.core.togglePlay).not.toHaveBeenCalled();
    await press('P', 'KeyP');
    await press('p', 'KeyP');
    expect(fakes.core.togglePlay).toHaveBeenCalledTimes(2);
  });

  it('steps up from the first channel of the guide\'s list to its last', async () => {
    const shown = ['a', 'b', 'c'].map((id) => ({ stream_id: id, source_id: 's1', name: id, direct_url: `http://127.0.0.1:9/${id}.ts` }));
    fakes.guide = function FakeGuide({ onShownChannels, onPlayChannel }) {
      useEffect(() => onShownChannels(shown), [onShownChannels]);
      return <button type="button" onClick={() => onPlayChannel(shown[0])}>first</button>;
    };
    render(<AppRoot />);
    await press('g', 'KeyG');
    await act(async () => { fireEvent.click(screen.getByText('first')); });
    await vi.waitFor(() => expect(fakes.core.loads).toHaveLength(1));
    await press('ArrowUp');
    await vi.waitFor(() => expect(fakes.core.loads).toEqual(['http://127.0.0.1:9/a.ts', 'http://127.0.0.1:9/c.ts']));
  });

  it('leaves the guide its arrow keys and seeks with them only over the full-window player', async () => {
    const guideKeys = [];
    fakes.guide = function FakeGuide({ visible }) {
      // As the guide does: a key another handler already claimed is not its own.
      useEffect(() => {
        if (!visible) return undefined;
        const onKey = (event) => { if (!event.defaultPrevented) guideKeys.push(event.key); };
        window.addEventListener('keydown', onKey);
        return () => window.removeEventListener('keydown', onKey);
      }, [visible]);
      return null;
    };
    render(<AppRoot />);
    await press('g', 'KeyG');
    await press('ArrowRight');
    await press('ArrowLeft');
    expect(guideKeys).toEqual(['ArrowRight', 'ArrowLeft']);
    await press('Escape');
    await press('ArrowRight');
    expect(fakes.core.seek.mock.calls).toEqual([[10]]);
    expect(guideKeys).toEqual(['ArrowRight', 'ArrowLeft']);
  });

  it('plays the guide\'s row on Enter, not the title-bar button that opened a view before', async () => {
    const played = [];
    fakes.guide = function FakeGuide() {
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
    };
    // The layout reader finds nothing navigable in this document: the row is focused as the TV focus would.
    vi.mocked(focusGuideRow).mockImplementation(() => {
      const row = document.querySelector('.guide-channel-row.currently-playing .guide-channel-info');
      row?.focus();
      return Boolean(row);
    });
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
    const sportsView = () => document.querySelector('.sports-hub');
    vi.useFakeTimers();
    render(<AppRoot />);
    await press('u', 'KeyU');
    act(() => { vi.advanceTimersByTime(10); });
    expect(sportsView().parentElement.className).toBe('view-transition-container view-enter-active');
    expect(sportsView().parentElement.hasAttribute('inert')).toBe(false);
    await press('u', 'KeyU');
    expect(sportsView().parentElement.className).toBe('view-transition-container view-exit-active');
    expect(sportsView().parentElement.hasAttribute('inert')).toBe(true);
    act(() => { vi.advanceTimersByTime(220); });
    expect(sportsView()).toBeNull();
  });

  it('sends a sports search to the title-bar search and the guide, and keeps the widget choices of the sports view', async () => {
    vi.useFakeTimers();
    render(<AppRoot />);
    await press('u', 'KeyU');
    expect(fakes.sports).toMatchObject({ visible: true, previewEnabled: true, multiviewLayout: 'main', overlayMode: null });
    act(() => fakes.sports.onOverlayModeChange('persistent'));
    expect(localStorage.getItem('sportsOverlayWidget')).toBe('persistent');
    expect(fakes.sports.overlayMode).toBe('persistent');
    act(() => fakes.sports.onTogglePreview());
    expect(fakes.sports.previewEnabled).toBe(false);
    fireEvent.click(screen.getByText('Find game'));
    const search = screen.getByPlaceholderText('Search Channels & EPG');
    expect(search.value).toBe('Ridge Bears');
    expect(document.querySelector('.app').className).toContain('active-view-guide');
    act(() => { vi.advanceTimersByTime(50); });
    expect(document.activeElement).toBe(search);
    localStorage.removeItem('sportsOverlayWidget');
  });

  it('fills a registered field from the phone remote, and leaves it alone on cancel', () => {
    const field = { id: 'f1', setValue: vi.fn(), commit: vi.fn() };
    const release = registerRemoteTextField(field);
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
      release();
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
