// Theme switches in the real program: 50 clicks on theme tiles of the
// settings panel (dark-cyan, light, glass-ocean, solid-aurora, custom in
// turn), each timed from the click to the first frame whose computed title
// bar colour is the new theme's. Printed beside this run's idle frame
// interval; the target is a p95 within one idle frame.
import { startKemra } from '../../tests/e2e/harness.mjs';

const binary = process.env.KEMRA_BINARY;
if (!binary) {
  console.error('KEMRA_BINARY must name the kemra executable');
  process.exit(2);
}

const THEMES = ['dark-cyan', 'light', 'glass-ocean', 'solid-aurora', 'custom'];
const SWITCHES = 50;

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

  const times = [];
  for (let i = 0; i < SWITCHES; i += 1) {
    const theme = THEMES[(i + 1) % THEMES.length];
    times.push(await app.execute(async (id) => {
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
    }, theme));
  }

  const median = quantile(times, 0.5);
  const p95 = quantile(times, 0.95);
  console.log(`theme switch to new colour on screen: median ${median.toFixed(1)} ms, p95 ${p95.toFixed(1)} ms over ${SWITCHES} switches`);
  console.log(`idle frame interval: ${idle.toFixed(1)} ms; target p95 within one idle frame: ${p95 <= idle ? 'met' : 'missed'}`);
} finally {
  await app.close();
}
