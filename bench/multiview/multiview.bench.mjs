// Multiview's cost in the real executable: four 1280x720 H.264 clips laid out
// as the "2x2" grid with the "MPV" engine (the main player in the first cell,
// three viewers in the others, each its own in-process player drawing into a
// GL area beneath the page), against four bare mpv processes playing the same
// clips in windows of the cells' size in the same run. Printed: process-tree
// CPU (percent of one core) and PSS, and their growth from one player to four
// on either side.
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';
import { startKemra, waitForLibrarySchema } from '../../tests/e2e/harness.mjs';
import { startMediaServer } from '../../tests/fakes/media_server.mjs';
import { processTreePss } from '../guide/memory.mjs';

const binary = process.env.KEMRA_BINARY;
if (!binary) {
  console.error('KEMRA_BINARY must name the kemra executable');
  process.exit(2);
}

const CLIPS = ['north', 'east', 'south', 'west'];
const SETTLE_MS = 8_000;
const CPU_WINDOW_MS = 10_000;
const TICKS_PER_SECOND = 100;

// User and system time of the processes so far, in clock ticks.
function ticks(pids) {
  let sum = 0;
  for (const pid of pids) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      sum += Number(fields[11]) + Number(fields[12]);
    } catch {
      // ended meanwhile
    }
  }
  return sum;
}

function pssOf(pids) {
  let kib = 0;
  for (const pid of pids) {
    try {
      kib += Number(/^Pss:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))?.[1] ?? 0);
    } catch {
      // ended meanwhile
    }
  }
  return kib / 1024;
}

// After a settling time: CPU over a window and the PSS at its end.
async function measure(pidsNow) {
  await sleep(SETTLE_MS);
  const before = ticks(pidsNow());
  const began = Date.now();
  await sleep(CPU_WINDOW_MS);
  const pids = pidsNow();
  const cpu = ((ticks(pids) - before) / TICKS_PER_SECOND / ((Date.now() - began) / 1000)) * 100;
  return { cpu, pss: pssOf(pids) };
}

// The four cells of the "2x2" grid over the client area, in physical pixels.
function cells(width, height) {
  const w = Math.floor(width / 2);
  const h = Math.floor(height / 2);
  return [[0, 0], [w, 0], [0, h], [w, h]].map(([x, y]) => ({ x, y, width: w, height: h }));
}

async function measureKemra(media) {
  const app = await startKemra({ binary });
  try {
    await waitForLibrarySchema(app, { appRoot: true });
    const call = (cmd, args) => app.execute(async (name, values) => {
      const answer = await window.webkit.messageHandlers.kemra.postMessage(JSON.stringify({ cmd: name, args: values }));
      return JSON.parse(answer);
    }, cmd, args);
    const area = await app.execute(async () => ({
      width: Math.round(window.innerWidth * window.devicePixelRatio),
      height: Math.round(window.innerHeight * window.devicePixelRatio),
    }));
    const grid = cells(area.width, area.height);
    const tree = () => processTreePss(binary).parts.map((part) => part.pid);

    await call('mpv_load', { url: media.clipUrl(CLIPS[0]) });
    await call('mpv_set_geometry', grid[0]);
    const one = await measure(tree);

    for (let slot = 2; slot <= 4; slot += 1) {
      await call('multiview_canvas_start', { slotId: slot, url: media.clipUrl(CLIPS[slot - 1]), ...grid[slot - 1] });
    }
    const four = await measure(tree);
    const slots = await call('e2e_multiview_slots', {});
    const playing = slots.filter((slot) => slot.frames > 0 && slot.timePos > 0).length;
    if (playing !== 3) throw new Error(`${playing} of 3 viewers play: ${JSON.stringify(slots)}`);
    await call('multiview_canvas_stop_all', {});
    return { one, four, cellSize: grid[0] };
  } finally {
    await app.close();
  }
}

async function measureMpv(media, cell) {
  const players = [];
  const startPlayer = (index) => {
    const x = (index % 2) * cell.width;
    const y = Math.floor(index / 2) * cell.height;
    const child = spawn('mpv', [
      '--no-config', '--no-border', '--mute=yes', '--loop-file=inf', '--really-quiet',
      `--geometry=${cell.width}x${cell.height}+${x}+${y}`, media.clipUrl(CLIPS[index]),
    ], { stdio: 'ignore' });
    child.exited = new Promise((resolve) => child.on('exit', resolve));
    players.push(child);
  };
  const pids = () => players.filter((child) => child.exitCode === null).map((child) => child.pid);
  try {
    startPlayer(0);
    const one = await measure(pids);
    for (let index = 1; index < 4; index += 1) startPlayer(index);
    const four = await measure(pids);
    if (pids().length !== 4) throw new Error('an mpv process ended early');
    return { one, four };
  } finally {
    for (const child of players) {
      if (child.exitCode === null) child.kill('SIGTERM');
      await child.exited;
    }
  }
}

const media = await startMediaServer({ clips: CLIPS, seconds: 120, codec: 'h264', size: '1280x720' });
try {
  const kemra = await measureKemra(media);
  const mpv = await measureMpv(media, kemra.cellSize);
  const line = (label, value) => console.log(`${label.padEnd(44)} ${value}`);
  const growth = (side, key) => side.four[key] - side.one[key];
  line('cell size', `${kemra.cellSize.width}x${kemra.cellSize.height}`);
  for (const [name, side] of [['kemra', kemra], ['four mpv processes', mpv]]) {
    line(`${name}: one player`, `CPU ${side.one.cpu.toFixed(0)} %, PSS ${side.one.pss.toFixed(0)} MiB`);
    line(`${name}: four players`, `CPU ${side.four.cpu.toFixed(0)} %, PSS ${side.four.pss.toFixed(0)} MiB`);
    line(`${name}: growth`, `CPU ${growth(side, 'cpu').toFixed(0)} %, PSS ${growth(side, 'pss').toFixed(0)} MiB`);
  }
  line('PSS growth ratio (target at most 1.2)', (growth(kemra, 'pss') / growth(mpv, 'pss')).toFixed(2));
  line('CPU growth ratio (target at most 1.5)', (growth(kemra, 'cpu') / growth(mpv, 'cpu')).toFixed(2));
} finally {
  await media.close();
}
