import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { installFakeShell } from '../test/fakeShell.js';
import { useSettingsStore } from '../settings/store.js';
import { useUIStore } from '../uiState/uiStore.js';
import { useAppRootSettings } from './appRootSettings.js';
import { appSeams, provideAppSeams } from './seams.js';
import AppRoot from './AppRoot.jsx';

// The pieces the app root places around the player: overlays, picture-in-picture, the pop-out panel, the track
// dialogs, the queue, the picture shape and the covers under the guide.

const CHANNEL = { stream_id: 'news', source_id: 's1', name: 'News', direct_url: 'http://127.0.0.1:9/news.ts' };

function fakePlayer(extra = {}) {
  const calls = () => vi.fn(async () => true);
  return {
    currentChannel: CHANNEL, playing: true, position: 0, duration: 0, volume: 100, muted: false, mpvReady: true,
    error: null, retryState: null, failoverState: null, loadingState: 'idle', vodInfo: null, vodLoadingInfo: null,
    handleStop: calls(), handleTogglePlay: calls(), handleSeek: calls(), handlePlayChannel: calls(), handlePlayVod: calls(),
    handleToggleMute: calls(), handleToggleFullscreen: calls(), handleToggleStats: calls(), handleCycleAudio: calls(),
    handleCycleSubtitle: calls(), handleVolumeChange: calls(),
    ...extra,
  };
}

const SEAMS = [
  'usePlayerCore', 'usePictureInPicture', 'usePopout', 'PopoutController', 'TrackDialog', 'useMultiview', 'usePlaylistQueue',
  'getPlaylistQueue', 'views',
];
let saved;
let properties;
beforeEach(() => {
  saved = Object.fromEntries(SEAMS.map((name) => [name, name === 'views' ? { ...appSeams.views } : appSeams[name]]));
  installFakeShell({ commands: { mpv_set_property: () => null, mpv_set_geometry: () => null } });
  properties = [];
  window.mpv = {
    isFullscreen: async () => false,
    setFullscreen: async () => {},
    setProperty: vi.fn(async (name, value) => { properties.push([name, value]); }),
    startDragging: vi.fn(async () => {}),
  };
  window.storage = { getSettings: async () => ({ data: {} }), updateSettings: async () => {} };
});
afterEach(() => {
  cleanup();
  provideAppSeams(saved);
  useSettingsStore.setState({ jellyfinEnabled: false, modernUiEnabled: 'v3', categoriesHidden: false, categoriesHiddenTransparent: false });
  useUIStore.setState({ epgView: 'traditional', epgThreeColumn: false });
  useAppRootSettings.setState({ popoutMode: 'off' });
  localStorage.clear();
  vi.useRealTimers();
});

const press = (key, code = key) => act(async () => {
  fireEvent.keyDown(window, { key, code });
});
const navigate = (view) => act(() => {
  window.dispatchEvent(new CustomEvent('kemra:navigate-view', { detail: { view } }));
});
const activeView = () => /active-view-(\S+)/.exec(document.querySelector('.app').className)[1];
const fullWindow = (selector) => document.querySelector(`.video-background ${selector}`);

describe('the player\'s state over the full-window video', () => {
  it.each([
    ['a retry countdown', { retryState: { isRetrying: true, countdown: 3, attempt: 2, maxRetries: 20 } }, '.stream-retry-overlay',
      ['Stream disconnected', 'Retrying in 3s', 'Attempt 2 of 20']],
    ['a failed stream', { error: 'HTTP error 404 Not Found' }, '.video-error-overlay', ['Stream Not Found', 'HTTP error 404 Not Found']],
    ['a switch to a backup', { failoverState: { isFailingOver: true, toChannelName: 'News Backup', attempt: 2 } }, '.failover-overlay',
      ['Switching to backup stream', '↳ News Backup', 'Backup #2']],
    ['a channel that buffers', { loadingState: 'buffering' }, '.channel-loading-overlay', ['\'News\' Buffering...']],
  ])('shows %s outside the guide, full size, and leaves the guide to its preview', async (_name, state, selector, texts) => {
    provideAppSeams({ usePlayerCore: () => fakePlayer(state) });
    render(<AppRoot />);
    const overlay = fullWindow(selector);
    expect(overlay.className).not.toContain('small');
    for (const text of texts) expect(within(overlay).getByText(text)).not.toBeNull();
    expect(screen.queryByText('This stream could not be played.')).toBeNull();
    navigate('dvr');
    expect(fullWindow(selector)).not.toBeNull();
    navigate('guide');
    expect(fullWindow(selector)).toBeNull();
  });

  it.each([
    ['its title and year over the backdrop', { title: 'Film', year: 2011, backdropUrl: 'http://127.0.0.1:9/b.jpg' }, 'Film', '2011'],
    ['its logo and episode line', { title: 'Show', logoUrl: 'http://127.0.0.1:9/l.png', episodeInfo: 'S1 E2 · Pilot' }, null, 'S1 E2 · Pilot'],
  ])('an on-demand item that opens shows %s', (_name, item, heading, line) => {
    provideAppSeams({ usePlayerCore: () => fakePlayer({ vodLoadingInfo: item }) });
    render(<AppRoot />);
    const overlay = screen.getByRole('status', { name: `Opening ${item.title}` });
    expect(within(overlay).queryByRole('heading')?.textContent ?? null).toBe(heading);
    expect(within(overlay).queryByRole('img', { name: item.title }) !== null).toBe(Boolean(item.logoUrl));
    expect(within(overlay).getByText(line)).not.toBeNull();
    expect(overlay.querySelector('.vod-loading-backdrop') !== null).toBe(Boolean(item.backdropUrl));
  });
});

describe('picture-in-picture', () => {
  function providePip(pipMode = false) {
    const pip = { pipMode, pipControlsVisible: true, togglePip: vi.fn(), exitPip: vi.fn(), showPipControls: vi.fn() };
    provideAppSeams({ usePictureInPicture: () => pip });
    return pip;
  }

  it('P and the control bar\'s button toggle it around what plays; with nothing playing P is left alone', async () => {
    const pip = providePip();
    provideAppSeams({ usePlayerCore: () => fakePlayer({ currentChannel: null }) });
    const { unmount } = render(<AppRoot />);
    const idle = new KeyboardEvent('keydown', { key: 'p', code: 'KeyP', bubbles: true, cancelable: true });
    act(() => { window.dispatchEvent(idle); });
    expect([pip.togglePip.mock.calls.length, idle.defaultPrevented]).toEqual([0, false]);
    unmount();

    provideAppSeams({ usePlayerCore: () => fakePlayer() });
    render(<AppRoot />);
    await press('p', 'KeyP');
    await press('P', 'KeyP');
    fireEvent.click(screen.getByTitle('Picture-in-Picture (P)'));
    expect(pip.togglePip).toHaveBeenCalledTimes(3);
  });

  it('in the small window the video moves it, a double click brings it back, and only the small bar shows', async () => {
    const pip = providePip(true);
    provideAppSeams({ usePlayerCore: () => fakePlayer() });
    render(<AppRoot />);
    const layer = document.querySelector('.pip-drag-layer');
    fireEvent.mouseMove(layer);
    fireEvent.mouseDown(layer, { button: 0, detail: 1 });
    await vi.waitFor(() => expect(window.mpv.startDragging).toHaveBeenCalledTimes(1));
    fireEvent.doubleClick(layer);
    expect([pip.showPipControls.mock.calls.length, pip.exitPip.mock.calls.length]).toEqual([1, 1]);
    expect(document.querySelector('.pip-bar')).not.toBeNull();
    expect(document.querySelector('.control-bar')).toBeNull();
    fireEvent.click(screen.getByTitle('Exit Picture-in-Picture'));
    expect(pip.togglePip).toHaveBeenCalledTimes(1);
  });
});

describe('the pop-out player', () => {
  it('takes the channels the views play while the pop-out mode is on, and shows its panel while open', async () => {
    const popout = { isOpen: false, content: null, isLoading: false, openPopout: vi.fn(async () => {}) };
    const Panel = ({ popout: shown }) => <div role="region" aria-label="panel">{shown.content?.channel?.name}</div>;
    const player = fakePlayer({ currentChannel: null });
    provideAppSeams({
      usePopout: () => popout, PopoutController: Panel, usePlayerCore: () => player,
      views: { ...appSeams.views, guide: ({ onPlayChannel }) => <button type="button" onClick={() => onPlayChannel(CHANNEL)}>play</button> },
    });
    useAppRootSettings.setState({ popoutMode: 'popout' });
    const { rerender } = render(<AppRoot />);
    expect(screen.queryByRole('region', { name: 'panel' })).toBeNull();
    navigate('guide');
    await act(async () => fireEvent.click(screen.getByText('play')));
    expect(popout.openPopout.mock.calls).toEqual([[{ type: 'channel', channel: CHANNEL }]]);
    expect(player.handlePlayChannel).not.toHaveBeenCalled();
    Object.assign(popout, { isOpen: true, content: { type: 'channel', channel: CHANNEL } });
    rerender(<AppRoot />);
    expect(screen.getByRole('region', { name: 'panel' }).textContent).toBe('News');
  });
});

describe('the track dialogs', () => {
  it('A and J open nothing until a dialog is there, and leave the Jellyfin view visible', async () => {
    useSettingsStore.setState({ jellyfinEnabled: true });
    const shown = [];
    provideAppSeams({ views: { ...appSeams.views, jellyfin: ({ visible }) => { shown.push(visible); return null; } } });
    render(<AppRoot />);
    navigate('jellyfin');
    for (const [key, code] of [['j', 'KeyJ'], ['a', 'KeyA']]) {
      const event = new KeyboardEvent('keydown', { key, code, bubbles: true, cancelable: true });
      act(() => { window.dispatchEvent(event); });
      expect(event.defaultPrevented).toBe(false);
    }
    act(() => { window.dispatchEvent(new CustomEvent('kemra:gamepad-open-subtitles')); });
    expect(shown.at(-1)).toBe(true);
    expect(activeView()).toBe('jellyfin');
  });

  it('with a dialog provided, J and A open it by kind and back closes it', async () => {
    provideAppSeams({ TrackDialog: ({ kind, onClose }) => <div role="dialog" aria-label={kind}><button type="button" onClick={onClose}>x</button></div> });
    render(<AppRoot />);
    await press('j', 'KeyJ');
    expect(screen.getByRole('dialog', { name: 'subtitle' })).not.toBeNull();
    navigate('back');
    expect(screen.queryByRole('dialog')).toBeNull();
    await press('a', 'KeyA');
    fireEvent.click(within(screen.getByRole('dialog', { name: 'audio' })).getByText('x'));
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});

describe('the player controls', () => {
  it.each([
    ['main', true], ['sbs', true], ['pip', true], ['2x2', false], ['bigbottom', false],
  ])('in the %s layout are drawn: %s', (layout, drawn) => {
    provideAppSeams({
      usePlayerCore: () => fakePlayer(),
      useMultiview: () => ({ layout, slots: [], switchLayout: () => {}, sendToSlot: () => {}, syncMpvGeometry: () => {} }),
    });
    render(<AppRoot />);
    expect(document.querySelector('.control-bar') !== null).toBe(drawn);
  });

  it('keep the chosen picture shape over the video and give every other view "fit"', async () => {
    provideAppSeams({ usePlayerCore: () => fakePlayer() });
    render(<AppRoot />);
    fireEvent.click(screen.getByTitle('Aspect ratio'));
    await act(async () => fireEvent.click(screen.getByRole('menuitemradio', { name: '16:9' })));
    const override = () => properties.filter(([name]) => name === 'video-aspect-override').at(-1)?.[1];
    await vi.waitFor(() => expect(override()).toBe('16:9'));
    navigate('dvr');
    await vi.waitFor(() => expect(override()).toBe(-1));
    navigate('dvr');
    await vi.waitFor(() => expect(override()).toBe('16:9'));
    expect(screen.getByTitle('Aspect ratio')).not.toBeNull();
  });

  it('open the playlist queue, whose picked entry plays', async () => {
    const film = { id: 'f1', title: 'Film One', url: 'http://127.0.0.1:9/one.mkv' };
    const queue = { activePlaylistId: 'p1', activePlaylistName: 'Weekend', items: [film], currentIndex: 0, setCurrentIndex: vi.fn() };
    const player = fakePlayer({ currentChannel: { stream_id: 'vod', name: 'Film One' }, vodInfo: { url: film.url, title: 'Film One', type: 'movie' } });
    provideAppSeams({ usePlayerCore: () => player, usePlaylistQueue: () => queue, getPlaylistQueue: () => queue });
    render(<AppRoot />);
    fireEvent.click(screen.getByTitle('Playlist queue'));
    const dialog = screen.getByRole('dialog', { name: 'Weekend' });
    await act(async () => fireEvent.click(within(dialog).getByTitle('Click an item to jump to it in the queue')));
    expect(screen.queryByRole('dialog', { name: 'Weekend' })).toBeNull();
    expect(queue.setCurrentIndex).toHaveBeenCalledWith(0);
    expect(player.handlePlayVod).toHaveBeenCalledWith(expect.objectContaining({ url: film.url, title: 'Film One' }), undefined);
  });
});

describe('under the guide', () => {
  it.each([
    ['v2 with the alternate layout', 'v2', { epgView: 'alternate' }, false, true],
    ['v1 with three columns', 'v1', { epgThreeColumn: true }, false, true],
    ['v2 with the traditional layout', 'v2', {}, false, false],
    ['v2 with the transparent guide', 'v2', { epgView: 'alternate' }, true, false],
    ['v3, which has its glass', 'v3', { epgView: 'alternate' }, false, false],
  ])('the solid cover for %s', async (_name, design, guide, transparent, covered) => {
    useSettingsStore.setState({ modernUiEnabled: design });
    useUIStore.setState(guide);
    provideAppSeams({ usePlayerCore: () => fakePlayer() });
    render(<AppRoot />);
    await press(transparent ? 'z' : 'g', transparent ? 'KeyZ' : 'KeyG');
    expect(activeView()).toBe('guide');
    expect(document.querySelector('.livetv-multiview-solid-cover') !== null).toBe(covered);
  });

  it('keeps the category strip\'s state as the user leaves it, apart for the transparent guide', async () => {
    render(<AppRoot />);
    await press('g', 'KeyG');
    await press('c', 'KeyC');
    expect(useSettingsStore.getState().categoriesHidden).toBe(true);
    await press('c', 'KeyC');
    expect(useSettingsStore.getState().categoriesHidden).toBe(false);
    await press('g', 'KeyG');
    await press('z', 'KeyZ');
    await press('c', 'KeyC');
    expect([useSettingsStore.getState().categoriesHidden, useSettingsStore.getState().categoriesHiddenTransparent]).toEqual([false, true]);
  });
});
