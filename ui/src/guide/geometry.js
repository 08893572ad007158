const MOVE_SETTLE_MS = 100;
const FOCUS_REPEAT_MS = 150;
const SETTLE_LIMIT_MS = 2_000;
const STABLE_FRAMES = 3;

/** A CSS-pixel rectangle in physical pixels of the window. */
export function toPhysical(rect, ratio = 1) {
  const r = ratio > 0 ? ratio : 1;
  return {
    x: Math.round(rect.left * r), y: Math.round(rect.top * r),
    width: Math.round(rect.width * r), height: Math.round(rect.height * r),
  };
}

const same = (a, b) => a && b && a.x === b.x && a.y === b.y && a.width === b.width && a.height === b.height;

/**
 * Keeps the player's video rectangle under an element: measures it once per
 * animation frame when asked, reports it in CSS pixels, and sends it in
 * physical pixels when it changed or an update is forced. Window moves
 * suspend updates until 100 ms after the last one, then force one.
 */
export class GeometrySync {
  constructor({
    getElement, send, report = () => {}, ratio = () => window.devicePixelRatio || 1,
    requestFrame = (fn) => requestAnimationFrame(fn), cancelFrame = (id) => cancelAnimationFrame(id),
    setTimer = (fn, ms) => setTimeout(fn, ms), clearTimer = (id) => clearTimeout(id), now = () => Date.now(),
  }) {
    Object.assign(this, { getElement, send, report, ratio, requestFrame, cancelFrame, setTimer, clearTimer, now });
    this.last = null;
    this.force = false;
    this.suspended = false;
    this.frame = null;
    this.timers = new Set();
    this.stopped = false;
  }

  /** One measurement in the next animation frame (several requests give one). */
  schedule(force = false) {
    if (force) this.force = true;
    if (this.frame !== null || this.stopped) return;
    this.frame = this.requestFrame(() => {
      this.frame = null;
      this.measure();
    });
  }

  measure() {
    if (this.stopped) return null;
    const element = this.getElement();
    if (!element) {
      this.report(null);
      return null;
    }
    const rect = element.getBoundingClientRect();
    if (!(rect.width > 0) || !(rect.height > 0)) return null;
    this.report({ left: rect.left, top: rect.top, width: rect.width, height: rect.height });
    const physical = toPhysical(rect, this.ratio());
    if (!this.suspended && (this.force || !same(physical, this.last))) {
      this.force = false;
      this.last = physical;
      Promise.resolve().then(() => this.send(physical)).catch(() => {});
    }
    return physical;
  }

  #later(fn, ms) {
    const id = this.setTimer(() => {
      this.timers.delete(id);
      fn();
    }, ms);
    this.timers.add(id);
    return id;
  }

  windowMoved() {
    this.suspended = true;
    if (this.moveTimer !== undefined) {
      this.clearTimer(this.moveTimer);
      this.timers.delete(this.moveTimer);
    }
    this.moveTimer = this.#later(() => {
      this.moveTimer = undefined;
      this.suspended = false;
      this.schedule(true);
    }, MOVE_SETTLE_MS);
  }

  focusChanged(focused) {
    if (!focused) return;
    this.force = true;
    this.measure();
    this.#later(() => {
      this.force = true;
      this.measure();
    }, FOCUS_REPEAT_MS);
  }

  /** Forced measurements every frame until 2 s passed or the rectangle held still for three frames. */
  settle() {
    const started = this.now();
    let stable = 0;
    let previous = null;
    const step = () => {
      if (this.stopped) return;
      this.force = true;
      const current = this.measure();
      stable = current && same(current, previous) ? stable + 1 : 0;
      previous = current;
      if (stable >= STABLE_FRAMES - 1 || this.now() - started >= SETTLE_LIMIT_MS) return;
      this.settleFrame = this.requestFrame(step);
    };
    this.settleFrame = this.requestFrame(step);
  }

  stop() {
    this.stopped = true;
    if (this.frame !== null) this.cancelFrame(this.frame);
    if (this.settleFrame !== undefined) this.cancelFrame(this.settleFrame);
    for (const id of this.timers) this.clearTimer(id);
    this.timers.clear();
  }
}
