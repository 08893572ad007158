import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '../i18n/index.js';

const events = vi.hoisted(() => ({ handlers: new Map(), released: [] }));
vi.mock('../shell/event.js', () => ({
  listen: async (name, callback) => {
    events.handlers.set(name, callback);
    return async () => { events.released.push(name); events.handlers.delete(name); };
  },
}));

const { default: AudioVisualizer } = await import('./AudioVisualizer.jsx');

const WIDTH = 400;
const HEIGHT = 200;

// A 2-D context that keeps what each step drew: its peak markers (fillRect) and bar tops.
function canvasStub() {
  const steps = [];
  let current = null;
  const gradient = { addColorStop: () => {} };
  const ctx = new Proxy({}, {
    get(target, name) {
      if (name in target) return target[name];
      if (name === 'clearRect') return () => { current = { rects: [], tops: [], strokes: 0 }; steps.push(current); };
      if (name === 'fillRect') return (x, y, w, h) => current?.rects.push({ x, y, w, h });
      if (name === 'quadraticCurveTo') return (cx, cy, x, y) => current?.tops.push(y);
      if (name === 'stroke') return () => { if (current) current.strokes += 1; };
      if (name === 'createLinearGradient') return () => gradient;
      return () => {};
    },
    set(target, name, value) {
      target[name] = value;
      return true;
    },
  });
  return { ctx, steps };
}

let canvas;
beforeEach(() => {
  vi.useFakeTimers({ toFake: ['requestAnimationFrame', 'cancelAnimationFrame', 'performance'] });
  canvas = canvasStub();
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(() => canvas.ctx);
  vi.spyOn(Element.prototype, 'getBoundingClientRect').mockImplementation(() => ({
    width: WIDTH, height: HEIGHT, top: 0, left: 0, right: WIDTH, bottom: HEIGHT, x: 0, y: 0,
  }));
});
afterEach(async () => {
  cleanup();
  await act(async () => {});
  vi.useRealTimers();
  vi.restoreAllMocks();
  events.handlers.clear();
  events.released.length = 0;
});

const frames = (count) => act(() => { vi.advanceTimersByTime(16 * count); });
const lastStep = () => canvas.steps.at(-1);
const sendFrame = (bins) => act(() => {
  events.handlers.get('audio-spectrum-data')({ payload: { bins, wave: new Array(64).fill(0), stereo_l: [], stereo_r: [] } });
});
// The bars' heights, from their top edges (each bar has two curved corners at its top).
const barHeights = (step) => step.tops.filter((_, i) => i % 2 === 0).map((y) => HEIGHT - y);

async function mount(props) {
  const view = render(<AudioVisualizer mode="spectrum" playing channel={{ name: 'Radio One' }} {...props} />);
  await act(async () => {});
  return view;
}

describe('the audio visualiser', () => {
  it.each([
    [false, 32],
    [true, 20],
  ])('compact %s draws %i bars a step', async (compact, bars) => {
    await mount({ compact });
    frames(3);
    expect(lastStep().rects).toHaveLength(bars);
    expect(document.querySelector('.visualizer-canvas').width).toBe(WIDTH);
  });

  it('draws fresh live frames, and the synthetic beat once they go stale', async () => {
    await mount({});
    // Live silence: flat bars at 3 % of the height.
    for (let i = 0; i < 30; i += 1) {
      sendFrame(new Array(64).fill(0));
      frames(1);
    }
    for (const height of barHeights(lastStep())) expect(height).toBeCloseTo(HEIGHT * 0.03, 1);
    // No frame for more than half a second: the synthetic animation, never below 4 %.
    frames(40);
    const synthetic = barHeights(lastStep());
    expect(Math.min(...synthetic)).toBeGreaterThanOrEqual(HEIGHT * 0.04 - 0.01);
    expect(new Set(synthetic.map((h) => h.toFixed(1))).size).toBeGreaterThan(5);
    // Full levels again: the bars climb towards 88 % of the height.
    for (let i = 0; i < 20; i += 1) {
      sendFrame(new Array(64).fill(1));
      frames(1);
    }
    for (const height of barHeights(lastStep())) expect(height).toBeCloseTo(HEIGHT * 0.88, 0);
  });

  it('offers the quick picker only when compact with a mode setter, and keeps its clicks to itself', async () => {
    const onModeChange = vi.fn();
    const behind = vi.fn();
    const { rerender } = render(
      <div onClick={behind}><AudioVisualizer mode="wave" compact playing onModeChange={onModeChange} /></div>,
    );
    const buttons = [...document.querySelectorAll('.visualizer-picker-btn')];
    expect(buttons.map((button) => button.title)).toEqual(['Spectrum Bars', 'Circular Spectrum', 'Audio Wave', 'Vinyl Disc', 'Off']);
    expect(buttons.filter((button) => button.classList.contains('active')).map((button) => button.title)).toEqual(['Audio Wave']);
    fireEvent.click(screen.getByTitle('Vinyl Disc'));
    expect(onModeChange).toHaveBeenCalledWith('vinyl');
    expect(behind).not.toHaveBeenCalled();
    rerender(<div><AudioVisualizer mode="wave" compact playing /></div>);
    expect(document.querySelector('.visualizer-quick-picker')).toBeNull();
    rerender(<div><AudioVisualizer mode="wave" playing onModeChange={onModeChange} /></div>);
    expect(document.querySelector('.visualizer-quick-picker')).toBeNull();
  });

  it.each([
    ['a clean category name', { categoryName: ' Jazz ', channel: { name: 'Radio One', category_ids: ['7'] } }, 'Jazz', 'Radio One'],
    ['a marked-up name falls back to the first category id', { categoryName: 'UK - Radio', channel: { name: 'R', category_ids: '["Talk","x"]' } }, 'Talk', 'R'],
    ['a long name and a noisy id show no group', { categoryName: 'x'.repeat(35), channel: { name: 'R', category_ids: ['a_b'] } }, null, 'R'],
    ['a one-letter name and no channel name', { categoryName: 'A', channel: {} }, null, 'Radio Station'],
  ])('labels the card: %s', async (_, props, group, title) => {
    await mount({ mode: 'spectrum', ...props });
    expect(document.querySelector('.visualizer-channel-group')?.textContent ?? null).toBe(group);
    expect(document.querySelector('.visualizer-channel-title').textContent).toBe(title);
  });

  it('shows the programme with its live badge, the disc in vinyl mode, and only the bare stage when off', async () => {
    const { rerender } = await mount({ mode: 'vinyl', programTitle: 'Morning Show', channel: { name: 'R', stream_icon: 'logo.png' } });
    expect(document.querySelector('.visualizer-program-title').textContent).toBe('LIVE AUDIO Morning Show');
    expect(document.querySelector('.vinyl-disc').className).toBe('vinyl-disc spinning');
    expect(document.querySelector('.vinyl-logo-img').alt).toBe('R');
    expect(document.querySelector('.visualizer-channel-logo')).toBeNull();
    expect(document.querySelector('.visualizer-canvas')).toBeNull();
    rerender(<AudioVisualizer mode="vinyl" playing={false} channel={{ name: 'R' }} />);
    expect(document.querySelector('.vinyl-disc').className).toBe('vinyl-disc paused');
    expect(document.querySelector('.vinyl-music-icon')).not.toBeNull();
    rerender(<AudioVisualizer mode="off" playing channel={{ name: 'R' }} className="extra" />);
    const root = document.querySelector('.kemra-audio-visualizer');
    expect(root.className).toBe('kemra-audio-visualizer mode-off extra');
    expect(root.children).toHaveLength(0);
  });

  it('stops drawing and listening when unmounted', async () => {
    const { unmount } = await mount({});
    frames(2);
    unmount();
    await act(async () => {});
    const drawn = canvas.steps.length;
    frames(5);
    expect(canvas.steps.length).toBe(drawn);
    expect(events.released).toEqual(['audio-spectrum-data']);
  });
});
