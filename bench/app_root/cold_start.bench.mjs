// Cold start through the real executable, watched on Xvfb's framebuffer:
// from exec to the first frame that shows the page (the splash of index.html)
// and to the app root's home screen, beside a minimal GTK3 + WebKitGTK window
// (minimal_webview, built with the benchmarks) loading a static page written
// here, in the same run and on the same server.
import { spawn } from 'node:child_process';
import { closeSync, existsSync, mkdtempSync, openSync, readSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { programVersion, seedLocalStorage } from '../../tests/e2e/harness.mjs';

const binary = process.env.KEMRA_BINARY;
if (!binary) {
  console.error('KEMRA_BINARY must name the kemra executable');
  process.exit(2);
}
const minimal = process.env.KEMRA_MINIMAL_WEBVIEW ?? join(dirname(binary), 'bench', 'app_root', 'minimal_webview');
if (!existsSync(minimal)) {
  console.error(`${minimal} is missing: build the benchmarks target first`);
  process.exit(2);
}

const WIDTH = 1280;
const HEIGHT = 720;
const SPLASH = [0x0b, 0x0e, 0x14];
const RUNS = 3;
const LIMIT_MS = 30_000;

const work = mkdtempSync(join(tmpdir(), 'kemra-coldstart-'));
const sleep = (ms) => new Promise((resolve) => { setTimeout(resolve, ms); });

async function startXvfb() {
  const server = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${WIDTH}x${HEIGHT}x24`, '-fbdir', work, '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  const display = await new Promise((resolve, reject) => {
    let text = '';
    server.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve(`:${text.trim()}`);
    });
    server.on('exit', () => reject(new Error('Xvfb ended')));
  });
  return { server, display };
}

// The framebuffer file is an XWD image Xvfb keeps current; pixels are read in place.
function framebuffer() {
  const fd = openSync(join(work, 'Xvfb_screen0'), 'r');
  const header = Buffer.alloc(100);
  readSync(fd, header, 0, 100, 0);
  const headerSize = header.readUInt32BE(0);
  const lsbFirst = header.readUInt32BE(28) === 0;
  const bitsPerPixel = header.readUInt32BE(44);
  const bytesPerLine = header.readUInt32BE(48);
  const colours = header.readUInt32BE(76);
  const start = headerSize + colours * 12;
  const pixel = Buffer.alloc(4);
  return {
    at(x, y) {
      readSync(fd, pixel, 0, 4, start + y * bytesPerLine + x * (bitsPerPixel / 8));
      return lsbFirst ? [pixel[2], pixel[1], pixel[0]] : [pixel[1], pixel[2], pixel[3]];
    },
    close: () => closeSync(fd),
  };
}

const near = (a, b) => a.every((value, index) => Math.abs(value - b[index]) <= 2);
// Away from the centre, where both pages write their loading text.
const SAMPLES = [[100, 200], [WIDTH - 100, 200], [100, HEIGHT - 100], [WIDTH - 100, HEIGHT - 100]];
const showsPage = (fb) => SAMPLES.every(([x, y]) => near(fb.at(x, y), SPLASH));
// The home screen's logo tile is the one strongly blue filled area near the
// centre; the splash's name there is the same blue in thin lettering, which
// only a few samples hit.
const TILE_SAMPLES = 40;
function showsHome(fb) {
  let blue = 0;
  for (let y = HEIGHT / 2 - 160; y < HEIGHT / 2 + 40; y += 8) {
    for (let x = WIDTH / 2 - 60; x < WIDTH / 2 + 60; x += 8) {
      const [r, , b] = fb.at(x, y);
      if (b > 170 && r < 150) blue += 1;
    }
  }
  return blue >= TILE_SAMPLES;
}

async function measure(display, command, args, env, { home }) {
  const fb = framebuffer();
  const begin = performance.now();
  const child = spawn(command, args, { env: { ...process.env, ...env, DISPLAY: display }, stdio: 'ignore' });
  let firstFrame = null;
  let interactive = null;
  try {
    while (performance.now() - begin < LIMIT_MS) {
      const elapsed = performance.now() - begin;
      if (firstFrame === null && showsPage(fb)) firstFrame = elapsed;
      if (home && interactive === null && showsHome(fb)) interactive = elapsed;
      if (firstFrame !== null && (!home || interactive !== null)) break;
      await sleep(2);
    }
  } finally {
    child.kill('SIGTERM');
    await new Promise((resolve) => { child.once('exit', resolve); setTimeout(resolve, 3000); });
    fb.close();
  }
  return { firstFrame, interactive };
}

const page = join(work, 'minimal.html');
writeFileSync(page, `<!doctype html><html><head><meta charset="utf-8"><style>
html,body{margin:0;height:100%;background:rgb(${SPLASH.join(',')});color:#9aa3b2;font-family:sans-serif;
display:flex;align-items:center;justify-content:center}</style></head><body>Loading…</body></html>`);

const { server, display } = await startXvfb();
const rows = [];
try {
  for (let run = 0; run < RUNS; run += 1) {
    const home = mkdtempSync(join(work, 'home-'));
    const xdg = {
      HOME: home, XDG_CONFIG_HOME: join(home, 'config'), XDG_DATA_HOME: join(home, 'data'),
      XDG_CACHE_HOME: join(home, 'cache'), XDG_STATE_HOME: join(home, 'state'), NO_AT_BRIDGE: '1', GDK_BACKEND: 'x11',
    };
    // A start after the first: the what's-new notes would cover the home screen.
    seedLocalStorage(xdg, { kemra_last_version: programVersion() });
    const small = await measure(display, minimal, [`file://${page}`], xdg, { home: false });
    const kemra = await measure(display, binary, [], xdg, { home: true });
    rows.push({ small: small.firstFrame, kemra: kemra.firstFrame, interactive: kemra.interactive });
    await sleep(300);
  }
} finally {
  server.kill('SIGTERM');
  await sleep(200);
  rmSync(work, { recursive: true, force: true });
}

const median = (values) => {
  const known = values.filter((value) => value !== null).sort((a, b) => a - b);
  return known.length ? known[Math.floor(known.length / 2)] : null;
};
const text = (ms) => (ms === null ? 'not seen' : `${ms.toFixed(0)} ms`);
const small = median(rows.map((row) => row.small));
const kemra = median(rows.map((row) => row.kemra));
const interactive = median(rows.map((row) => row.interactive));
console.log(`${'minimal window, first page frame'.padEnd(36)} ${text(small)} (median of ${RUNS})`);
console.log(`${'kemra, first page frame'.padEnd(36)} ${text(kemra)}${small && kemra ? `  ratio ${(kemra / small).toFixed(2)} (target at most 1.15)` : ''}`);
console.log(`${'kemra, app root interactive'.padEnd(36)} ${text(interactive)} (target within 1500 ms)`);
