// A steady scroll through a virtual list in the real program: the page's
// synchronous work per step (the scroll, the list's re-render and the layout
// it forces), beside the idle page's frame interval, and the frame intervals
// while it scrolls.
import { quantile } from './bigLibrary.mjs';

const ms = (value) => `${value.toFixed(1)} ms`;

// Frame intervals of the area stepped `perStep` pixels a frame (0: idle), in
// calls of a few frames so none runs into the driver's time-out: a frame that
// does not come within a second counts as a second, and the call gives up
// after 20 s. With `filled` ({ row, fill } selectors) it then times how long
// until every row in view holds its fill.
const frameIntervals = `async (areaSelector, count, firstStep, perStep, filled) => {
  const frame = () => new Promise((resolve) => {
    const timer = setTimeout(() => { cancelAnimationFrame(id); resolve(performance.now()); }, 1000);
    const id = requestAnimationFrame((at) => { clearTimeout(timer); resolve(at); });
  });
  const began = performance.now();
  const area = document.querySelector(areaSelector);
  const frames = [];
  const work = [];
  let last = await frame();
  for (let i = 0; i < count && performance.now() - began < 20000; i += 1) {
    if (perStep > 0) {
      performance.mark('scroll-step-start');
      area.scrollTop = (firstStep + i + 1) * perStep;
      area.dispatchEvent(new Event('scroll'));
      void area.querySelector('.virtual-list__inner')?.offsetHeight;
      performance.mark('scroll-step-end');
      work.push(performance.measure('scroll-step', 'scroll-step-start', 'scroll-step-end').duration);
    }
    const at = await frame();
    frames.push(at - last);
    last = at;
  }
  if (!filled) return { frames, work };
  const stopped = performance.now();
  const isFilled = () => {
    const view = area.getBoundingClientRect();
    const shown = [...area.querySelectorAll(filled.row)].filter((row) => {
      const r = row.getBoundingClientRect();
      return r.bottom > view.top && r.top < view.bottom;
    });
    return shown.length > 0 && shown.every((row) => row.querySelector(filled.fill));
  };
  while (!isFilled() && performance.now() - stopped < 8000) await frame();
  return { frames, work, filledMs: performance.now() - stopped };
}`;

// The area back at its top: a row's height (or `fallback` with none drawn),
// how high the list is and its view, and how many rows are drawn.
const listExtent = `async (areaSelector, rowSelector, fallback) => {
  const area = document.querySelector(areaSelector);
  area.scrollTop = 0;
  await new Promise((resolve) => requestAnimationFrame(resolve));
  const row = area.querySelector(rowSelector);
  return {
    rowHeight: row?.getBoundingClientRect().height || fallback, height: area.scrollHeight, view: area.clientHeight,
    rows: area.querySelectorAll(rowSelector).length,
  };
}`;

/**
 * Scrolls `area` through `rows` rows (of `rowSelector`, `fallbackHeight`
 * pixels high if none is drawn) over `frames` frames, after 120 idle ones;
 * throws when the list is not that much higher than its view. `what` names
 * the list in that error. With `fill` (a selector) it also answers
 * `filledMs`: how long after the last step every row in view held one.
 */
export async function steadyScroll(app, {
  area, rowSelector, fallbackHeight, rows, what, fill = null, frames: steps = 300, chunk = 50,
}) {
  const idle = [];
  for (let i = 0; i < 2; i += 1) idle.push(...(await app.execute(frameIntervals, area, 60, 0, 0, null)).frames);
  const extent = await app.execute(listExtent, area, rowSelector, fallbackHeight);
  if (extent.height - extent.view < rows * extent.rowHeight) {
    throw new Error(`${what} is ${Math.round(extent.height / extent.rowHeight)} rows high, fewer than ${rows} beyond the view`);
  }
  const perStep = (rows * extent.rowHeight) / steps;
  const frames = [];
  const work = [];
  let filledMs = null;
  for (let step = 0; step < steps; step += chunk) {
    const filled = fill && step + chunk >= steps ? { row: rowSelector, fill } : null;
    const part = await app.execute(frameIntervals, area, chunk, step, perStep, filled);
    frames.push(...part.frames);
    work.push(...part.work);
    filledMs = part.filledMs ?? filledMs;
  }
  return { idle, frames, work, filledMs, drawn: extent.rows };
}

/** The line that reports a steadyScroll of `rows` rows over `steps` frames through `what`. */
export function describeScroll(what, rows, steps, scroll) {
  const work = quantile(scroll.work, 0.5);
  const idle = quantile(scroll.idle, 0.5);
  const unsteady = idle > 20 ? ' (the idle page ticks frames unsteadily under this display)' : '';
  return `scroll through ${rows} rows of ${what} (${scroll.work.length} steps of ` +
    `${(rows / steps).toFixed(1)} rows): work per step median ${ms(work)}, ` +
    `p95 ${ms(quantile(scroll.work, 0.95))}, beside the idle page's frames median ${ms(idle)} (floor)${unsteady}, ` +
    `ratio ${(work / idle).toFixed(2)} (goal: ratio <= 1.2); frames while scrolling median ` +
    `${ms(quantile(scroll.frames, 0.5))}, p95 ${ms(quantile(scroll.frames, 0.95))}`;
}
