import { describe, expect, it, vi } from 'vitest';
import { GeometrySync, toPhysical } from './geometry.js';
import { dragHeight, dragWidth, transparentHeight } from './previewSize.js';
import { programProgress, selectedProgram } from './selectedProgram.js';

function harness(rect = { left: 100.2, top: 50.4, width: 640, height: 360 }) {
  const frames = [];
  const timers = [];
  let clock = 0;
  const sent = [];
  const element = { getBoundingClientRect: () => rect };
  const sync = new GeometrySync({
    getElement: () => element,
    send: (value) => sent.push(value),
    report: vi.fn(),
    ratio: () => 1.5,
    requestFrame: (fn) => frames.push(fn),
    cancelFrame: () => {},
    setTimer: (fn, ms) => { timers.push({ fn, at: clock + ms }); return timers.length; },
    clearTimer: (id) => { timers[id - 1].fn = null; },
    now: () => clock,
  });
  const flush = async () => {
    while (frames.length) frames.shift()();
    await Promise.resolve();
    await Promise.resolve();
  };
  const advance = async (ms) => {
    clock += ms;
    for (const timer of timers) if (timer.fn && timer.at <= clock) { const fn = timer.fn; timer.fn = null; fn(); }
    await flush();
  };
  return { sync, sent, flush, advance, rect };
}

describe('player geometry', () => {
  it('sends the preview in physical pixels, once per change', async () => {
    expect(toPhysical({ left: 100.2, top: 50.4, width: 640, height: 360 }, 1.5)).toEqual({ x: 150, y: 76, width: 960, height: 540 });
    const { sync, sent, flush } = harness();
    sync.schedule();
    sync.schedule();
    await flush();
    sync.schedule();
    await flush();
    expect(sent).toEqual([{ x: 150, y: 76, width: 960, height: 540 }]);
  });

  it('suspends updates while the window moves, then forces one 100 ms after the last move', async () => {
    const { sync, sent, flush, advance } = harness();
    sync.schedule();
    await flush();
    sync.windowMoved();
    await advance(60);
    sync.schedule();
    await flush();
    sync.windowMoved();
    await advance(99);
    expect(sent).toHaveLength(1);
    await advance(1);
    expect(sent).toHaveLength(2);
    expect(sent[1]).toEqual(sent[0]);
  });

  it('forces an update when the window gains the focus, and again 150 ms later', async () => {
    const { sync, sent, flush, advance } = harness();
    sync.focusChanged(false);
    await flush();
    expect(sent).toHaveLength(0);
    sync.focusChanged(true);
    await flush();
    await advance(150);
    expect(sent).toHaveLength(2);
  });

  it('reports no rectangle without an element and sends nothing for a zero-sized one', async () => {
    const { sync, sent, flush, rect } = harness({ left: 0, top: 0, width: 0, height: 10 });
    sync.schedule();
    await flush();
    expect(sent).toEqual([]);
    sync.getElement = () => null;
    sync.measure();
    expect(sync.report).toHaveBeenLastCalledWith(null);
    expect(rect.width).toBe(0);
  });

  it('settles with forced updates until three frames agree', async () => {
    const { sync, sent, flush } = harness();
    sync.settle();
    await flush();
    expect(sent).toHaveLength(3);
  });
});

describe('resizers', () => {
  it.each([
    ['horizontal drag of -2,000 px stops at 20 %', () => dragWidth(54, -2000, 0, 1600), 20],
    ['a larger vertical movement counts x 16/9', () => dragWidth(50, 10, 90, 1600), 60],
    ['stacked height keeps 150 px above', () => dragHeight(360, -500, 1000), 150],
    ['stacked height keeps 150 px below', () => dragHeight(360, 2000, 1000), 850],
    ['transparent overlay not below 25 %', () => transparentHeight(1000, 990), 25],
    ['transparent overlay height from the pointer', () => transparentHeight(1000, 600), 40],
  ])('%s', (_name, run, expected) => expect(run()).toBe(expected));
});

describe('programme of the selected channel', () => {
  const start = Date.parse('2026-03-01T20:00:00Z');
  const programs = [{ id: 'p', title: 'Film', start: new Date(start + 59_000).toISOString(), end: new Date(start + 3_600_000).toISOString() }];
  const catchup = (offset) => ({ channelId: 'c', startTime: start + 59_000 - offset, duration: 60, programTitle: 'Film', programDesc: '' });

  it.each([[59_000, 'p'], [61_000, 'mock_catchup']])('a catch-up start %i ms away shows %s', (offset, id) => {
    expect(selectedProgram(programs, start, catchup(offset), 'c').id).toBe(id);
  });

  it('shows the running programme live and clamps progress', () => {
    expect(selectedProgram(programs, start + 120_000, null, 'c').id).toBe('p');
    expect(programProgress(programs[0], start + 10 * 3_600_000)).toBe(100);
    expect(programProgress(programs[0], 0, { position: 30, durationSeconds: 0 })).toBe(0);
  });
});
