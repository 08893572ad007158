// Loads the posters of the titles on screen ahead of time once a scan or
// refresh ends: at most 40 web images not loaded before, three at a time, in
// idle time. A newer warm-up, or stop(), ends the older one.
export const WARM_LIMIT = 40;
export const WARM_BATCH = 3;
export const IDLE_TIMEOUT_MS = 1_500;
export const FIRST_DELAY_MS = 100;
export const LATER_DELAY_MS = 250;

function loadLowPriority(url) {
  return new Promise((resolve) => {
    const image = new Image();
    image.fetchPriority = 'low';
    image.decoding = 'async';
    image.onload = resolve;
    image.onerror = resolve;
    image.src = url;
  });
}

/**
 * deps: `loadImage(url)` (a promise that settles when the image is in),
 * `requestIdle(callback, {timeout})` (absent where the page has none),
 * `setTimer(callback, ms)`.
 */
export function createPosterWarmer({
  loadImage = loadLowPriority,
  requestIdle = globalThis.requestIdleCallback?.bind(globalThis),
  setTimer = (callback, ms) => setTimeout(callback, ms),
} = {}) {
  const warmed = new Set();
  let generation = 0;

  function warm(urls) {
    generation += 1;
    const mine = generation;
    const list = [...new Set((urls ?? []).filter((url) => typeof url === 'string' && /^https?:\/\//i.test(url) && !warmed.has(url)))]
      .slice(0, WARM_LIMIT);
    let next = 0;
    let first = true;
    const schedule = () => {
      if (requestIdle) requestIdle(step, { timeout: IDLE_TIMEOUT_MS });
      else setTimer(step, first ? FIRST_DELAY_MS : LATER_DELAY_MS);
      first = false;
    };
    function step() {
      if (mine !== generation || next >= list.length) return;
      const batch = list.slice(next, next + WARM_BATCH);
      next += batch.length;
      for (const url of batch) warmed.add(url);
      const loading = batch.map((url) => {
        try {
          return Promise.resolve(loadImage(url)).catch(() => {});
        } catch {
          return undefined;
        }
      });
      Promise.all(loading).then(() => {
        if (mine === generation && next < list.length) schedule();
      });
    }
    if (list.length > 0) schedule();
  }

  return { warm, stop: () => { generation += 1; } };
}
