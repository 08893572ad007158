import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, renderHook, screen } from '@testing-library/react';
import '../../../i18n/index.js';
import { installFakeShell } from '../../../test/fakeShell.js';
import { useUIStore } from '../../../uiState/uiStore.js';
import { useSportsSettingsStore } from '../../settings/store.js';
import { oneInFlight, usePreviewGeometry } from './previewGeometry.js';
import { PREVIEW_HEIGHT_KEY } from './previewHeight.js';
import { SportsHub, hubTabs, previewVideoProperties } from './SportsHub.jsx';
import { MultiviewFrame, frameCells } from './MultiviewFrame.jsx';

vi.mock('../tabs/LiveScoresTab.jsx', () => ({ LiveScoresTab: () => <div data-tab="live" /> }));
vi.mock('../tabs/UpcomingGamesTab.jsx', () => ({ UpcomingGamesTab: () => <div data-tab="upcoming" /> }));

const FRAMES = ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'requestAnimationFrame', 'cancelAnimationFrame', 'Date'];
const ZERO = { x: 0, y: 0, width: 0, height: 0 };

/** A window whose move and focus events the test raises. */
function fakeWindow() {
  const handlers = { moved: [], focus: [] };
  const shell = {
    onMoved: (fn) => { handlers.moved.push(fn); return Promise.resolve(() => {}); },
    onFocusChanged: (fn) => { handlers.focus.push(fn); return Promise.resolve(() => {}); },
  };
  return { windowEvents: () => shell, move: () => handlers.moved.forEach((fn) => fn({})), focus: (on) => handlers.focus.forEach((fn) => fn(on)) };
}

function paneAt(rect) {
  const element = document.createElement('div');
  element.getBoundingClientRect = () => ({ ...rect, right: rect.left + rect.width, bottom: rect.top + rect.height });
  return { current: element };
}

const flush = async (ms = 0) => {
  await act(async () => { await vi.advanceTimersByTimeAsync(ms); });
};

describe('preview geometry', () => {
  let ratio;
  beforeEach(() => {
    vi.useFakeTimers({ toFake: FRAMES });
    ratio = window.devicePixelRatio;
    window.devicePixelRatio = 1.5;
  });
  afterEach(() => {
    window.devicePixelRatio = ratio;
    vi.useRealTimers();
  });

  const mount = (props) => {
    const send = vi.fn(async () => {});
    const onPreviewRect = vi.fn();
    const win = fakeWindow();
    const hook = renderHook((p) => usePreviewGeometry(p), {
      initialProps: { paneRef: paneAt({ left: 100, top: 50, width: 640, height: 360 }), visible: true, previewOn: true, ready: true, onPreviewRect, send, windowEvents: win.windowEvents, ...props },
    });
    return { ...hook, send, onPreviewRect, win };
  };

  it('sends the pane in physical pixels once while it holds still, and reports it in CSS pixels', async () => {
    const { send, onPreviewRect } = mount();
    await flush(600);
    expect(send.mock.calls).toEqual([[{ x: 150, y: 75, width: 960, height: 540 }]]);
    expect(onPreviewRect).toHaveBeenLastCalledWith({ left: 100, top: 50, width: 640, height: 360 });
  });

  it('gives the video the whole window with the preview off, and reports no rectangle', async () => {
    const { send, onPreviewRect, rerender } = mount({ previewOn: false });
    await flush(600);
    expect(send.mock.calls).toEqual([[ZERO]]);
    expect(onPreviewRect).toHaveBeenLastCalledWith(null);
    rerender({ paneRef: { current: null }, visible: true, previewOn: true, ready: true, onPreviewRect, send });
    await flush(600);
    expect(send.mock.calls).toEqual([[ZERO], [ZERO]]);
  });

  it('sends nothing while the window moves and one forced update 100 ms after the last move', async () => {
    const { send, win } = mount();
    await flush(600);
    win.move();
    await flush(60);
    win.move();
    await flush(99);
    expect(send).toHaveBeenCalledTimes(1);
    // the settle timer at 100 ms asks for the next animation frame
    await flush(17);
    expect(send).toHaveBeenCalledTimes(2);
    await flush(500);
    expect(send).toHaveBeenCalledTimes(2);
    expect(send.mock.calls[1][0]).toEqual(send.mock.calls[0][0]);
  });

  it('sends nothing until ready, and the zero rectangle when the hub hides', async () => {
    const { send, rerender, onPreviewRect, win } = mount({ ready: false });
    await flush(600);
    expect(send).not.toHaveBeenCalled();
    rerender({ paneRef: paneAt({ left: 0, top: 0, width: 10, height: 10 }), visible: false, previewOn: true, ready: false, onPreviewRect, send, windowEvents: win.windowEvents });
    await flush(0);
    expect(send.mock.calls).toEqual([[ZERO]]);
  });

  it('keeps one command in flight and sends the newest waiting rectangle after it', async () => {
    const answers = [];
    const send = vi.fn(() => new Promise((resolve) => answers.push(resolve)));
    const limited = oneInFlight(send);
    limited('a');
    limited('b');
    limited('c');
    expect(send.mock.calls).toEqual([['a']]);
    answers[0]();
    await flush(0);
    expect(send.mock.calls).toEqual([['a'], ['c']]);
  });
});

describe('hub', () => {
  let shell;
  beforeEach(() => {
    shell = installFakeShell({
      commands: { mpv_set_geometry: () => null, mpv_set_properties: () => null, mpv_set_property: () => null, 'plugin:event|listen': () => 1 },
    });
    localStorage.clear();
    useUIStore.setState({ sportsSelectedTab: 'live' });
    useSportsSettingsStore.setState({ loaded: true, showWorldCupTab: false });
  });

  it.each([
    [false, ['live', 'upcoming', 'leagues', 'favorites', 'news', 'leaders', 'settings']],
    [true, ['live', 'upcoming', 'worldcup', 'leagues', 'favorites', 'news', 'leaders', 'settings']],
  ])('offers the World Cup tab only with its preference (%s)', (on, tabs) => {
    expect(hubTabs(on)).toEqual(tabs);
  });

  it.each([
    ['fit', true, { 'video-aspect-override': -1, keepaspect: true, panscan: 0 }],
    ['fill', true, { panscan: 1, keepaspect: true }],
    ['stretch', true, { keepaspect: false, panscan: 0 }],
    ['4:3', true, { 'video-aspect-override': '4:3' }],
    ['16:9', false, { 'video-aspect-override': '16:9' }],
  ])('shapes the %s picture (panscan %s)', (mode, panscan, expected) => {
    const properties = previewVideoProperties(mode, panscan);
    expect(properties).toMatchObject({ 'video-zoom': 0, 'video-align-x': 0, 'video-align-y': 0, ...expected });
    expect('panscan' in properties).toBe(panscan);
  });

  it.each([
    ['pip', ['slot-2']], ['sbs', ['main', 'slot-2']], ['2x2', ['main', 'slot-2', 'slot-3', 'slot-4']],
    ['bigbottom', ['main', 'slot-2', 'slot-3', 'slot-4']], ['main', []],
  ])('frames the %s layout', (layout, cells) => {
    expect(frameCells(layout)).toEqual(cells);
  });

  it('switches a World Cup tab that is turned off back to Live Now', () => {
    useSportsSettingsStore.setState({ showWorldCupTab: true });
    useUIStore.setState({ sportsSelectedTab: 'worldcup' });
    render(<SportsHub />);
    expect(screen.getByRole('tab', { name: 'World Cup 2026' }).getAttribute('aria-selected')).toBe('true');
    act(() => useSportsSettingsStore.setState({ showWorldCupTab: false }));
    expect(useUIStore.getState().sportsSelectedTab).toBe('live');
    expect(document.querySelector('[data-tab="live"]')).not.toBeNull();
  });

  it('resizes the preview with the bar, stopping at 150 px, and resets it to 400 on a right click', () => {
    render(<SportsHub />);
    const pane = document.querySelector('.sports-preview-pane');
    expect(pane.style.height).toBe('400px');
    const bar = screen.getByRole('separator');
    fireEvent.mouseDown(bar, { button: 0, clientY: 500 });
    fireEvent.mouseMove(window, { clientY: 420 });
    expect(pane.style.height).toBe('320px');
    fireEvent.mouseMove(window, { clientY: 0 });
    expect(pane.style.height).toBe('150px');
    fireEvent.mouseUp(window);
    expect(localStorage.getItem(PREVIEW_HEIGHT_KEY)).toBe('150');
    fireEvent.contextMenu(bar);
    expect(pane.style.height).toBe('400px');
    expect(localStorage.getItem(PREVIEW_HEIGHT_KEY)).toBe('400');
  });

  it('mutes and sets the volume from the mini bar, unmuting on a volume above 0', async () => {
    render(<SportsHub playing onTogglePlay={vi.fn()} />);
    fireEvent.mouseEnter(document.querySelector('.sports-preview-pane'));
    await act(async () => { fireEvent.click(screen.getByTitle('Mute (M)')); });
    fireEvent.change(screen.getByRole('slider'), { target: { value: '30' } });
    await act(async () => {});
    const writes = shell.callsOf('mpv_set_property').map((args) => [args.name, args.value]);
    expect(writes).toEqual(expect.arrayContaining([['mute', true], ['volume', 30], ['mute', false]]));
    expect(screen.getByTitle('Mute (M)')).toBeTruthy();
  });

  it('shows the tab\'s title in place of the preview and toggles it', () => {
    const onTogglePreview = vi.fn();
    render(<SportsHub previewEnabled={false} onTogglePreview={onTogglePreview} />);
    expect(document.querySelector('.sports-preview-pane')).toBeNull();
    expect(screen.getByRole('heading', { name: 'Live Now' })).toBeTruthy();
    fireEvent.click(screen.getByText('Show Video Preview'));
    expect(onTogglePreview).toHaveBeenCalled();
  });

  it.each([
    ['2x2', ['sports-slot-container-2', 'sports-slot-container-3', 'sports-slot-container-4'], true],
    ['bigbottom', ['sports-slot-container-2', 'sports-slot-container-3', 'sports-slot-container-4'], true],
    ['sbs', ['sports-slot-container-2'], true],
    ['pip', ['sports-slot-container-2'], false],
  ])('frames the %s layout at the preview rectangle', (layout, ids, withMain) => {
    const ref = { current: null };
    const { container } = render(
      <MultiviewFrame rect={{ left: 10, top: 20, width: 800, height: 400 }} layout={layout} mainCellRef={ref} channelName="Loop Sports" volume={100} />,
    );
    const frame = container.querySelector('.sports-multiview-frame');
    expect([frame.style.left, frame.style.top, frame.style.width, frame.style.height]).toEqual(['10px', '20px', '800px', '400px']);
    expect([...container.querySelectorAll('[id^="sports-slot-container-"]')].map((cell) => cell.id)).toEqual(ids);
    expect(Boolean(ref.current)).toBe(withMain);
    if (withMain) expect(ref.current.textContent).toContain('Loop Sports');
  });

  it('draws no frame without a rectangle or in the main layout', () => {
    const { container, rerender } = render(<MultiviewFrame rect={null} layout="2x2" />);
    expect(container.innerHTML).toBe('');
    rerender(<MultiviewFrame rect={{ left: 0, top: 0, width: 1, height: 1 }} layout="main" />);
    expect(container.innerHTML).toBe('');
  });
});
