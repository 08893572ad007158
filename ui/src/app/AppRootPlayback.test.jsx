import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { installFakeShell } from '../test/fakeShell.js';
import { useSettingsStore } from '../settings/store.js';
import { useUIStore } from '../uiState/uiStore.js';
import { useAppRootSettings } from './appRootSettings.js';
import { getPlaylistQueue } from '../vod/index.js';
import AppRoot from './AppRoot.jsx';

// The pieces the app root places around the player: overlays, picture-in-picture, the pop-out panel, the track
// keys, the picture shape, the playlist queue and the covers under the guide.

// The neighbours each test sets: the player core, picture-in-picture, the pop-out and its panel, and the guide.
const fakes = vi.hoisted(() => ({}));
vi.mock('../player/usePlayerCore.js', () => ({ usePlayerCore: () => fakes.player() }));
vi.mock('../popout/usePopout.js', () => ({ usePipController: () => fakes.pip, usePopoutController: () => fakes.popout }));
vi.mock('../popout/PopoutPanel.jsx', () => ({ default: (props) => fakes.PopoutPanel(props) }));
vi.mock('../guide/index.js', async (importOriginal) => {
  const { createElement } = await import('react');
  return { ...await importOriginal(), GuideRoute: (props) => (fakes.guide ? createElement(fakes.guide, props) : null) };
});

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

const idlePlayer = () => fakePlayer({ currentChannel: null, playing: false });
const noPip = () => ({ pipMode: false, pipControlsVisible: false, togglePip: () => {}, exitPip: () => {}, showPipControls: () => {} });

let properties;
beforeEach(() => {
  Object.assign(fakes, {
    player: idlePlayer, pip: noPip(), guide: null, PopoutPanel: () => null,
    popout: { isOpen: false, content: null, isLoading: false, openPopout: async () => {} },
  });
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
    fakes.player = () => fakePlayer(state);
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
    fakes.player = () => fakePlayer({ vodLoadingInfo: item });
    render(<AppRoot />);
    const overlay = screen.getByRole('status', { name: `Opening ${item.title}` });
    expect(within(overlay).queryByRole('heading')?.textContent ?? null).toBe(heading);
    expect(within(overlay).queryByRole('img', { name: item.title }) !== null).toBe(Boolean(item.logoUrl));
    expect(within(overlay).getByText(line)).not.toBeNull();
    expect(overlay.querySelector('.vod-loading-backdrop') !== null).toBe(Boolean(item.backdropUrl));
  });
});

describe('the visualiser of a station without picture', () => {
  // No canvas drawing in this page: the visualiser's own tests count what it draws.
  let canvas;
  beforeEach(() => { canvas = vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(() => null); });
  afterEach(() => canvas.mockRestore());

  it.each([
    ['plays in the player view in the kept mode', { isAudioOnly: true }, 'wave', 'none', 'mode-wave'],
    ['is left out when its mode is off', { isAudioOnly: true }, 'off', 'none', null],
    ['is left out for a stream with picture', { isAudioOnly: false }, 'wave', 'none', null],
    ['is left out while the player is paused', { isAudioOnly: true, playing: false }, 'wave', 'none', null],
    ['is left out of the full window while another view is open', { isAudioOnly: true }, 'wave', 'dvr', null],
  ])('%s', (_name, state, mode, view, shown) => {
    localStorage.setItem('kemra_audio_visualizer_mode', mode);
    fakes.player = () => fakePlayer(state);
    render(<AppRoot />);
    if (view !== 'none') navigate(view);
    const visualizer = fullWindow('.kemra-audio-visualizer');
    expect(visualizer ? [...visualizer.classList].find((name) => name.startsWith('mode-')) : null).toBe(shown);
    if (shown) expect(within(visualizer).getByText('News')).not.toBeNull();
  });

  it('offers its mode in the control bar and keeps the choice', () => {
    fakes.player = () => fakePlayer({ isAudioOnly: true });
    render(<AppRoot />);
    expect(fullWindow('.kemra-audio-visualizer.mode-spectrum')).not.toBeNull();
    fireEvent.click(screen.getByTitle('Visualiser: Spectrum Bars'));
    fireEvent.click(screen.getByRole('menuitemradio', { name: /Vinyl Disc/ }));
    expect(fullWindow('.kemra-audio-visualizer.mode-vinyl .vinyl-disc.spinning')).not.toBeNull();
    expect(localStorage.getItem('kemra_audio_visualizer_mode')).toBe('vinyl');
  });
});

describe('picture-in-picture', () => {
  function providePip(pipMode = false) {
    fakes.pip = { pipMode, pipControlsVisible: true, togglePip: vi.fn(), exitPip: vi.fn(), showPipControls: vi.fn() };
    return fakes.pip;
  }

  it('P and the control bar\'s button toggle it around what plays; with nothing playing P is left alone', async () => {
    const pip = providePip();
    fakes.player = () => fakePlayer({ currentChannel: null });
    const { unmount } = render(<AppRoot />);
    const idle = new KeyboardEvent('keydown', { key: 'p', code: 'KeyP', bubbles: true, cancelable: true });
    act(() => { window.dispatchEvent(idle); });
    expect([pip.togglePip.mock.calls.length, idle.defaultPrevented]).toEqual([0, false]);
    unmount();

    fakes.player = () => fakePlayer();
    render(<AppRoot />);
    await press('p', 'KeyP');
    await press('P', 'KeyP');
    fireEvent.click(screen.getByTitle('Picture-in-Picture (P)'));
    expect(pip.togglePip).toHaveBeenCalledTimes(3);
  });

  it('in the small window the video moves it, a double click brings it back, and only the small bar shows', async () => {
    const pip = providePip(true);
    fakes.player = () => fakePlayer();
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
    const player = fakePlayer({ currentChannel: null });
    Object.assign(fakes, {
      popout,
      PopoutPanel: ({ popout: shown }) => <div role="region" aria-label="panel">{shown.content?.channel?.name}</div>,
      player: () => player,
      guide: ({ onPlayChannel }) => <button type="button" onClick={() => onPlayChannel(CHANNEL)}>play</button>,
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

describe('the track keys', () => {
  it('with nothing playing, A and J open nothing, keep their keys the page\'s, and leave the Jellyfin view open', async () => {
    useSettingsStore.setState({ jellyfinEnabled: true });
    render(<AppRoot />);
    navigate('jellyfin');
    for (const [key, code] of [['j', 'KeyJ'], ['a', 'KeyA']]) {
      const event = new KeyboardEvent('keydown', { key, code, bubbles: true, cancelable: true });
      act(() => { window.dispatchEvent(event); });
      expect(event.defaultPrevented).toBe(false);
    }
    act(() => { window.dispatchEvent(new CustomEvent('kemra:gamepad-open-subtitles')); });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.querySelector('[data-view-placeholder="jellyfin"]')).not.toBeNull();
    expect(activeView()).toBe('jellyfin');
  });
});

describe('the track dialogs', () => {
  it('open from the keys, the bar\'s buttons and the controller over what plays', async () => {
    fakes.player = () => fakePlayer();
    Object.assign(window.mpv, {
      getTrackList: async () => [{ id: 1, type: 'audio', title: 'English' }, { id: 2, type: 'sub', title: 'German' }],
      getProperty: async () => 0,
    });
    render(<AppRoot />);
    const opens = [
      ['A', () => press('a', 'KeyA'), 'Audio / Language (A)'],
      ['J', () => press('j', 'KeyJ'), 'Subtitles (J)'],
      ['the audio button', () => act(async () => fireEvent.click(screen.getByTitle('Audio / Language (A)'))), 'Audio / Language (A)'],
      ['the subtitle button', () => act(async () => fireEvent.click(screen.getByTitle('Subtitles / Tracks (J)'))), 'Subtitles (J)'],
      ['the controller', () => act(async () => { window.dispatchEvent(new CustomEvent('kemra:gamepad-open-subtitles')); }), 'Subtitles (J)'],
    ];
    for (const [, open, title] of opens) {
      await open();
      expect(await screen.findByRole('dialog', { name: title })).not.toBeNull();
      await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Cancel' })));
      expect(screen.queryByRole('dialog', { name: title })).toBeNull();
    }
  });
});

describe('the player controls', () => {
  it('are drawn over the video and not under a view', () => {
    fakes.player = () => fakePlayer();
    render(<AppRoot />);
    expect(document.querySelector('.control-bar')).not.toBeNull();
    navigate('dvr');
    expect(document.querySelector('.control-bar')).toBeNull();
  });

  it('keep the chosen picture shape over the video and give every other view "fit"', async () => {
    fakes.player = () => fakePlayer();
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

  it('open the playlist queue, whose picked entry plays, and step through it', async () => {
    const items = [
      { id: 'i1', itemType: 'movie', mediaId: 'a', title: 'Film One', sourceId: 'src', directUrl: 'http://127.0.0.1:9/one.mkv' },
      { id: 'i2', itemType: 'movie', mediaId: 'b', title: 'Film Two', sourceId: 'src', directUrl: 'http://127.0.0.1:9/two.mkv' },
    ];
    getPlaylistQueue().startPlayback('p1', 'Weekend', items, 0);
    const player = fakePlayer({
      currentChannel: { stream_id: 'vod', name: 'Film One' },
      vodInfo: { url: 'http://127.0.0.1:9/one-resolved.mkv', title: 'Film One', type: 'movie', mediaId: 'a' },
    });
    player.handlePlayVod = vi.fn(async (request) => {
      player.vodInfo = request;
      return true;
    });
    fakes.player = () => player;
    const { rerender } = render(<AppRoot />);
    fireEvent.click(screen.getByTitle('Playlist queue'));
    const dialog = screen.getByRole('dialog', { name: 'Weekend' });
    await act(async () => fireEvent.click(within(dialog).getByTitle('Jump to this item')));
    expect(screen.queryByRole('dialog', { name: 'Weekend' })).toBeNull();
    expect(getPlaylistQueue().currentIndex).toBe(1);
    rerender(<AppRoot />);
    await act(async () => fireEvent.click(screen.getByTitle('Previous playlist item')));
    expect(getPlaylistQueue().currentIndex).toBe(0);
    expect(player.handlePlayVod.mock.calls.map(([request]) => request.url)).toEqual([items[1].directUrl, items[0].directUrl]);
    getPlaylistQueue().stopPlayback();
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
    fakes.player = () => fakePlayer();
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
