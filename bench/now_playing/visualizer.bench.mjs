// The audio visualiser in the real page, full-size (1280 x 720) in each canvas
// mode: the web process's CPU while it draws live spectrum frames arriving at
// 60 Hz, beside the same component drawing its synthetic animation. Both
// rounds carry the same 60 Hz events through the bridge (in the synthetic
// round with the levels moved out of `bins`, so the visualiser finds no live
// frame and animates), so the difference is the drawing alone. Rounds alternate so that a change in the machine's load
// meets both alike; prints the median share of a core of each and their
// ratio, which should stay within 1.2.
import { realpathSync } from 'node:fs';
import { availableParallelism, loadavg } from 'node:os';
import { startKemra, waitForLibrarySchema } from '../../tests/e2e/harness.mjs';
import { CLOCK_TICKS, treeTicks } from '../support/processTree.mjs';

const binary = process.env.KEMRA_BINARY;
if (!binary) {
  console.error('KEMRA_BINARY must name the kemra executable');
  process.exit(2);
}

const MODES = ['spectrum', 'circular', 'wave'];
const ROUNDS = 5;
const WINDOW_MS = 3_000;
const SETTLE_MS = 600;
const LIMIT = 1.2;
const sleep = (ms) => new Promise((resolve) => { setTimeout(resolve, ms); });
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// CPU ticks (user and system) of the program's web processes.
function webProcessTicks(exe) {
  return [...treeTicks(exe).values()].filter((stat) => stat?.name.startsWith('WebKitWebProces'))
    .reduce((sum, stat) => sum + stat.ticks, 0);
}

async function webShare(exe) {
  const before = webProcessTicks(exe);
  const started = Date.now();
  await sleep(WINDOW_MS);
  return (webProcessTicks(exe) - before) / CLOCK_TICKS / ((Date.now() - started) / 1000);
}

// Mounts the visualiser over the page and sends it 60 Hz frames through the
// bridge's own event path; `live` false sends the levels outside `bins`.
const mount = `async (mode, live) => {
  const hooks = window.__kemraAutomation;
  const { createElement, createRoot } = await hooks.react();
  const { AudioVisualizer } = await hooks.visualizer();
  window.__benchStop?.();
  const host = document.createElement('div');
  host.style.cssText = 'position:fixed;left:0;top:0;width:1280px;height:720px;z-index:99999';
  document.body.appendChild(host);
  const root = createRoot(host);
  root.render(createElement(AudioVisualizer, { mode, playing: true, channel: { name: 'Bench FM' } }));
  await new Promise((resolve) => requestAnimationFrame(() => resolve()));
  const post = (cmd, args) => window.webkit.messageHandlers.kemra.postMessage(JSON.stringify({ cmd, args }));
  let n = 0;
  const timer = setInterval(() => {
    n += 1;
    const levels = Array.from({ length: 64 }, (_, i) => 0.5 + 0.45 * Math.sin(n * 0.2 + i * 0.3));
    const wave = Array.from({ length: 64 }, (_, i) => 0.8 * Math.sin(n * 0.5 + i * 0.4));
    const payload = live ? { bins: levels, wave, stereo_l: wave, stereo_r: wave } : { bins: [], wave, stereo_l: wave, stereo_r: wave, unused: levels };
    post('plugin:event|emit', { event: 'audio-spectrum-data', payload }).catch(() => {});
  }, 1000 / 60);
  window.__benchStop = () => {
    clearInterval(timer);
    root.unmount();
    host.remove();
    window.__benchStop = null;
  };
  return true;
}`;

const app = await startKemra({ binary });
let status = 0;
try {
  await waitForLibrarySchema(app, { appRoot: true });
  const exe = realpathSync(binary);
  console.log(`audio visualiser, 1280 x 720, web process CPU (share of a core), ${ROUNDS} rounds of ${WINDOW_MS / 1000} s, ${loadavg()[0].toFixed(1)} load on ${availableParallelism()} cores`);
  for (const mode of MODES) {
    const shares = { live: [], synthetic: [] };
    for (let round = 0; round < ROUNDS; round += 1) {
      for (const kind of round % 2 === 0 ? ['live', 'synthetic'] : ['synthetic', 'live']) {
        await app.execute(mount, mode, kind === 'live');
        await sleep(SETTLE_MS);
        shares[kind].push(await webShare(exe));
      }
    }
    await app.execute(async () => { window.__benchStop?.(); return true; });
    const live = median(shares.live);
    const synthetic = median(shares.synthetic);
    const ratio = live / synthetic;
    console.log(`  ${mode}: live frames ${live.toFixed(3)}, synthetic ${synthetic.toFixed(3)}, ratio ${ratio.toFixed(2)} (limit ${LIMIT})`);
    if (!(ratio <= LIMIT)) status = 1;
  }
} finally {
  await app.close();
}
process.exit(status);
