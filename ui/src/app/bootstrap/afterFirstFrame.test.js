import { describe, expect, it, vi } from 'vitest';
import { afterFirstFrame } from './afterFirstFrame.js';

// A window whose animation frames and timers run only when the test says.
function fakeView() {
  let frames = [];
  let timers = [];
  return {
    requestAnimationFrame: (callback) => frames.push(callback),
    setTimeout: (callback, ms) => timers.push({ callback, ms }),
    frame() {
      const due = frames;
      frames = [];
      due.forEach((callback) => callback());
    },
    runTimers(upToMs) {
      const due = timers.filter((timer) => timer.ms <= upToMs);
      timers = timers.filter((timer) => timer.ms > upToMs);
      due.forEach((timer) => timer.callback());
    },
  };
}

describe('starting the page after its first frame', () => {
  it('waits for the frame after the first one, then starts once', () => {
    const view = fakeView();
    const start = vi.fn();
    afterFirstFrame(start, { doc: { visibilityState: 'visible' }, view, limitMs: 2000 });
    view.frame();
    view.runTimers(0);
    expect(start).not.toHaveBeenCalled();
    view.frame();
    view.runTimers(0);
    expect(start).toHaveBeenCalledTimes(1);
    view.runTimers(2000);
    expect(start).toHaveBeenCalledTimes(1);
  });

  it('starts at the limit when no frame comes', () => {
    const view = fakeView();
    const start = vi.fn();
    afterFirstFrame(start, { doc: { visibilityState: 'visible' }, view, limitMs: 2000 });
    view.runTimers(2000);
    expect(start).toHaveBeenCalledTimes(1);
    view.frame();
    view.frame();
    view.runTimers(0);
    expect(start).toHaveBeenCalledTimes(1);
  });

  it('starts at once in a hidden window', () => {
    const view = fakeView();
    const start = vi.fn();
    afterFirstFrame(start, { doc: { visibilityState: 'hidden' }, view });
    expect(start).toHaveBeenCalledTimes(1);
  });
});
