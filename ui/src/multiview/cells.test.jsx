import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen } from '@testing-library/react';
import '../i18n/index.js';
import HlsViewerCell, { RETRY_STEP_MS, SEEK_STALL_MS } from './HlsViewerCell.jsx';
import CanvasViewerCell from './CanvasViewerCell.jsx';

class FakeHls {
  static Events = { MANIFEST_PARSED: 'manifestParsed', ERROR: 'hlsError' };
  static ErrorTypes = { NETWORK_ERROR: 'networkError', MEDIA_ERROR: 'mediaError', OTHER_ERROR: 'otherError' };
  static isSupported = () => true;
  static last = null;

  constructor(config) {
    this.config = config;
    this.handlers = {};
    this.startLoad = vi.fn();
    this.recoverMediaError = vi.fn();
    this.destroy = vi.fn();
    FakeHls.last = this;
  }

  on(name, handler) { this.handlers[name] = handler; }

  loadSource(url) { this.url = url; }

  attachMedia(video) { this.video = video; }

  fail(type, details = 'fragLoadError') {
    act(() => this.handlers.hlsError('hlsError', { fatal: true, type, details }));
  }
}

const slot = (fields = {}) => ({ id: 3, channelName: 'News', channelUrl: 'http://h/live/1.ts', sourceName: 'Prov', active: true, ...fields });

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(HTMLMediaElement.prototype, 'play').mockImplementation(() => Promise.resolve());
  vi.spyOn(HTMLMediaElement.prototype, 'pause').mockImplementation(() => {});
  vi.spyOn(HTMLMediaElement.prototype, 'load').mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('the HLS viewer', () => {
  it('asks for the playlist of a transport-stream address with the viewer buffer settings', () => {
    render(<HlsViewerCell slot={slot()} Hls={FakeHls} />);
    expect(FakeHls.last.url).toBe('http://h/live/1.m3u8');
    expect(FakeHls.last.config).toMatchObject({ enableWorker: true, lowLatencyMode: false, maxBufferSize: 60_000_000 });
    expect(typeof FakeHls.last.config.loader).toBe('function');
  });

  it('gives up with the error text after four close failures', () => {
    render(<HlsViewerCell slot={slot()} Hls={FakeHls} />);
    const player = FakeHls.last;
    for (const [type, waitMs] of [['networkError', 1000], ['mediaError', 2000], ['networkError', 3000]]) {
      player.fail(type);
      act(() => vi.advanceTimersByTime(waitMs));
    }
    expect(player.startLoad).toHaveBeenCalledTimes(2);
    expect(player.recoverMediaError).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole('alert')).toBeNull();
    player.fail('networkError', 'levelLoadError');
    expect(screen.getByRole('alert').textContent).toContain('Fatal stream error: levelLoadError');
    expect(player.destroy).toHaveBeenCalled();
  });

  it('starts counting again when failures are more than 30 s apart', () => {
    render(<HlsViewerCell slot={slot()} Hls={FakeHls} />);
    const player = FakeHls.last;
    for (let i = 0; i < 6; i += 1) {
      player.fail('networkError');
      act(() => vi.advanceTimersByTime(31_000));
    }
    // Each retry waited a single step: the count never passed 1.
    expect(player.startLoad).toHaveBeenCalledTimes(6);
    expect(screen.queryByRole('alert')).toBeNull();
  });

  // The element seeking to 5 s, with media buffered from `bufferStart` for 10 s.
  const seekingTo5 = (video, bufferStart) => {
    for (const [name, value] of [['seeking', true], ['paused', false], ['currentTime', 5],
      ['buffered', { length: 1, start: () => bufferStart, end: () => bufferStart + 10 }]]) {
      Object.defineProperty(video, name, { configurable: true, writable: true, value });
    }
    fireEvent(video, new Event('seeking'));
  };

  it.each([
    ['a seek into buffered media never ends', 0, null, true],
    ['a seek ends', 0, 'seeked', false],
    ['the element is emptied', 0, 'emptied', false],
    ['a seek waits for media not yet buffered', 20, null, false],
  ])('when %s, the media source is rebuilt: %s', (_name, bufferStart, event, rebuilt) => {
    render(<HlsViewerCell slot={slot()} Hls={FakeHls} />);
    const { video, recoverMediaError } = FakeHls.last;
    seekingTo5(video, bufferStart);
    act(() => vi.advanceTimersByTime(SEEK_STALL_MS - 1));
    if (event) fireEvent(video, new Event(event));
    act(() => vi.advanceTimersByTime(1 + RETRY_STEP_MS));
    expect(recoverMediaError).toHaveBeenCalledTimes(rebuilt ? 1 : 0);
    // The element keeps playing on the new media source.
    expect(HTMLMediaElement.prototype.play).toHaveBeenCalledTimes(rebuilt ? 1 : 0);
  });

  it('rebuilds the media source when the element fails on its own, and gives up as for hls.js errors', () => {
    render(<HlsViewerCell slot={slot()} Hls={FakeHls} />);
    const { video, recoverMediaError } = FakeHls.last;
    Object.defineProperty(video, 'error', { configurable: true, value: { code: 4 } });
    Object.defineProperty(video, 'paused', { configurable: true, value: false });
    const elementFails = () => fireEvent(video, new Event('error'));
    // A second report while the first recovery waits is not a second failure.
    elementFails();
    elementFails();
    act(() => vi.advanceTimersByTime(RETRY_STEP_MS));
    expect(recoverMediaError).toHaveBeenCalledTimes(1);
    expect(HTMLMediaElement.prototype.play).toHaveBeenCalledTimes(1);
    for (const waitMs of [2 * RETRY_STEP_MS, 3 * RETRY_STEP_MS]) {
      elementFails();
      act(() => vi.advanceTimersByTime(waitMs));
    }
    expect(recoverMediaError).toHaveBeenCalledTimes(3);
    expect(screen.queryByRole('alert')).toBeNull();
    elementFails();
    expect(screen.getByRole('alert').textContent).toContain('Fatal stream error: mediaElementError');
  });

  it.each([
    ['a source shown before the name', true, '[Prov] News'],
    ['the name alone', false, 'News'],
  ])('names the channel with %s', (_name, withSource, shown) => {
    render(<HlsViewerCell slot={slot()} withSource={withSource} Hls={FakeHls} />);
    expect(document.querySelector('.mv-badge-name').textContent).toBe(shown);
  });

  it('a click swaps an active viewer with the main player', () => {
    const onSwap = vi.fn();
    render(<HlsViewerCell slot={slot()} Hls={FakeHls} onSwap={onSwap} />);
    fireEvent.click(document.querySelector('.mv-cell'));
    expect(onSwap).toHaveBeenCalledWith(3);
  });
});

describe('the native viewer', () => {
  const rect = { left: 10, top: 20, width: 200, height: 100 };
  const mount = (props = {}) => {
    const calls = [];
    const invoke = vi.fn((cmd, args) => { calls.push([cmd, args]); return Promise.resolve(null); });
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(() => ({ ...rect, right: 0, bottom: 0, x: 0, y: 0 }));
    window.devicePixelRatio = 1.5;
    const view = render(<CanvasViewerCell slot={slot()} invoke={invoke} {...props} />);
    return { calls, view, invoke };
  };
  afterEach(() => { window.devicePixelRatio = 1; });

  it('starts the slot at its rectangle in physical pixels, muted at full volume', async () => {
    const { calls } = mount();
    await act(async () => {});
    expect(calls).toEqual([
      ['multiview_canvas_start', { slotId: 3, url: 'http://h/live/1.ts', x: 15, y: 30, width: 300, height: 150 }],
      ['multiview_canvas_set_property', { slotId: 3, property: 'mute', value: true }],
      ['multiview_canvas_set_property', { slotId: 3, property: 'volume', value: 100 }],
    ]);
  });

  it('sends a changed rectangle once, 50 ms after the window stops moving', async () => {
    const { calls } = mount();
    await act(async () => {});
    calls.length = 0;
    rect.width = 240;
    act(() => {
      window.dispatchEvent(new Event('resize'));
      vi.advanceTimersByTime(30);
      window.dispatchEvent(new Event('resize'));
      vi.advanceTimersByTime(49);
    });
    expect(calls).toEqual([]);
    act(() => vi.advanceTimersByTime(1));
    expect(calls).toEqual([['multiview_canvas_resize', { slotId: 3, x: 15, y: 30, width: 360, height: 150 }]]);
    rect.width = 200;
  });

  it.each([
    ['the layer hides', { hidden: true }],
    ['the viewer stops', { slot: slot({ active: false }) }],
  ])('stops the slot when %s', async (_name, props) => {
    const { calls, view, invoke } = mount();
    await act(async () => {});
    calls.length = 0;
    view.rerender(<CanvasViewerCell slot={slot()} invoke={invoke} {...props} />);
    expect(calls.length).toBeGreaterThan(0);
    expect(calls.every(([cmd, args]) => cmd === 'multiview_canvas_stop' && args.slotId === 3)).toBe(true);
  });

  it.each([
    ['Stretch', [['video-aspect-override', '-1'], ['panscan', 0], ['keepaspect', false]]],
    ['4:3', [['video-aspect-override', '4:3'], ['panscan', 0], ['keepaspect', true]]],
  ])('the aspect choice %s sets the player properties', async (label, expected) => {
    const { calls } = mount();
    await act(async () => {});
    calls.length = 0;
    fireEvent.click(screen.getByTitle('Aspect ratio: Fit'));
    fireEvent.click(screen.getByRole('menuitemradio', { name: label }));
    expect(calls.map(([, args]) => [args.property, args.value])).toEqual(expected);
  });
});
