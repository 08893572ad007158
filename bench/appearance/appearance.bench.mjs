// Theme switches in the real program: 50 clicks on theme tiles of the
// settings panel (dark-cyan, light, glass-ocean, solid-aurora, custom in
// turn), each timed from the click to the first frame whose computed title
// bar colour is the new theme's. Printed beside this run's idle frame
// interval; the target is a p95 within one idle frame.
//
// Each click comes once the page's frames arrive at the idle interval again
// and a short pause has passed, as a user's clicks find it: a switch repaints
// the whole window, and drawing that frame takes longer than a frame in a
// software compositor, so a click right after the colour is computed would
// time the rest of the previous switch's frame. The clicks back to back are
// printed too, for that leftover.
import { startKemra } from '../../tests/e2e/harness.mjs';

const binary = process.env.KEMRA_BINARY;
if (!binary) {
  console.error('KEMRA_BINARY must name the kemra executable');
  process.exit(2);
}

const THEMES = ['dark-cyan', 'light', 'glass-ocean', 'solid-aurora', 'custom'];
const SWITCHES = 50;
// The shortest time between a user's clicks on two tiles.
const USER_PAUSE_MS = 150;

const quantile = (values, q) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
};

const app = await startKemra({ binary });
try {
  await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('.app .title-bar'))
    && !document.getElementById('boot-splash')), { what: 'the first screen', timeoutMs: 60_000 });
  await app.click('.title-bar .settings-btn');
  // The panel opens on the sources; the theme is a tab further down.
  await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('.settings-panel [data-key="theme"]'))), {
    what: 'the settings panel',
  });
  await app.click('.settings-panel [data-key="theme"]');
  await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('.settings-panel [data-theme-id="custom"]'))), {
    what: 'the theme tiles',
  });

  const idle = await app.execute(async () => {
    const stamps = [];
    await new Promise((resolve) => {
      const step = (now) => {
        stamps.push(now);
        if (stamps.length > 61) resolve();
        else requestAnimationFrame(step);
      };
      requestAnimationFrame(step);
    });
    const gaps = stamps.slice(1).map((at, i) => at - stamps[i]).sort((a, b) => a - b);
    return gaps[Math.floor(gaps.length / 2)];
  });

  // The previous switch drawn: two frames in a row no longer than one and a
  // half idle frames (two seconds at most). Then the user's own pause before
  // the next click, which also keeps the click from landing always just
  // after a frame began.
  const settle = () => app.execute(async (interval, pauseMs) => {
    const limit = performance.now() + 2000;
    let last = await new Promise((resolve) => requestAnimationFrame(resolve));
    let calm = 0;
    while (calm < 2 && last < limit) {
      const now = await new Promise((resolve) => requestAnimationFrame(resolve));
      calm = now - last <= interval * 1.5 ? calm + 1 : 0;
      last = now;
    }
    await new Promise((resolve) => setTimeout(resolve, pauseMs));
  }, idle, USER_PAUSE_MS);

  const switchTo = (theme) => app.execute(async (id) => {
    const bar = document.querySelector('.title-bar');
    const before = getComputedStyle(bar).backgroundColor;
    const start = performance.now();
    document.querySelector(`.settings-panel [data-theme-id="${id}"]`).click();
    return new Promise((resolve) => {
      const check = (now) => {
        if (getComputedStyle(bar).backgroundColor !== before) resolve(now - start);
        else if (now - start > 2000) resolve(Number.POSITIVE_INFINITY);
        else requestAnimationFrame(check);
      };
      requestAnimationFrame(check);
    });
  }, theme);

  const run = async (beforeEach) => {
    const times = [];
    for (let i = 0; i < SWITCHES; i += 1) {
      await beforeEach();
      times.push(await switchTo(THEMES[(i + 1) % THEMES.length]));
    }
    return times;
  };
  const backToBack = await run(async () => {});
  const times = await run(settle);

  const median = quantile(times, 0.5);
  const p95 = quantile(times, 0.95);
  console.log(`clicks back to back (each on the previous switch's frame): median ${quantile(backToBack, 0.5).toFixed(1)} ms, `
    + `p95 ${quantile(backToBack, 0.95).toFixed(1)} ms`);
  console.log(`theme switch to new colour on screen: median ${median.toFixed(1)} ms, p95 ${p95.toFixed(1)} ms over ${SWITCHES} switches`);
  console.log(`idle frame interval: ${idle.toFixed(1)} ms; target p95 within one idle frame: ${p95 <= idle ? 'met' : 'missed'}`);
} finally {
  await app.close();
}
