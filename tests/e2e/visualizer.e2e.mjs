// End to end: a radio station in the real program, with its sound going to a
// PulseAudio server of the test's own and a fake Discord desktop app on the
// program's IPC socket. The station (a loopback stream without picture) plays;
// the player's background fills with the spectrum, drawn from the live
// frames the audio capture sends; the guide's preview shows the small
// visualiser with its picker, whose choice outlasts a restart; and Discord
// hears the station's name in a SET_ACTIVITY.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import http from 'node:http';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import {
  keepDisplayScreenshot, recordNativeEvents, removeHome, sqlInPage, startKemra, waitFor, waitForLibrarySchema, withSettingsFile,
} from './harness.mjs';
import { start, stopTree } from './processes.mjs';

const binary = process.env.KEMRA_BINARY;
const sleep = (ms) => new Promise((resolve) => { setTimeout(resolve, ms); });
const STATION = 'Radio Kemra FM';
const APPLICATION_ID = '1234567890123456789';

const fakePeerBinary = join(dirname(binary ?? '.'), 'tests', 'fakes', 'fake_discord_peer');
const pulseLauncher = join(import.meta.dirname, '..', 'support', 'private-pulse.sh');

// The tests' private PulseAudio server, in a folder of ours; answers its address.
async function startPulse(folder) {
  const output = [];
  const server = start(pulseLauncher, ['--dir', folder], process.env, output);
  const line = await waitFor(() => output.join('').match(/^PULSE_SERVER=(\S+)$/m)?.[1] ?? null, {
    what: 'the private PulseAudio server', timeoutMs: 20_000,
  });
  return { address: line, stop: () => stopTree(server) };
}

// Discord's desktop app on the program's IPC socket: every frame it gets, as the peer prints them.
function startDiscordPeer(path) {
  const output = [];
  const child = start(fakePeerBinary, [path], process.env, output);
  const frames = () => output.join('').split('\n').filter((line) => line.startsWith('{')).map((line) => JSON.parse(line));
  return { frames, stop: () => stopTree(child) };
}

// The station: a long 1 kHz tone as MP3, served from loopback.
async function startRadio(folder) {
  const file = join(folder, 'station.mp3');
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', '-f', 'lavfi', '-i', 'sine=frequency=1000:duration=600',
    '-c:a', 'libmp3lame', '-b:a', '64k', file]);
  const body = readFileSync(file);
  const server = http.createServer((req, res) => {
    res.writeHead(200, { 'Content-Type': 'audio/mpeg', 'Content-Length': body.length });
    res.end(body);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { url: `http://127.0.0.1:${server.address().port}/station.mp3`, close: () => new Promise((resolve) => { server.close(resolve); }) };
}

// The station's playlist source; its address is never fetched for this test's purposes (the row is put in directly).
const SOURCE = { id: 'e2e-source', name: 'Loopback Radio', type: 'm3u', url: 'http://127.0.0.1:9/list.m3u', enabled: true };
const settings = { discordRichPresence: true, discordApplicationId: APPLICATION_ID, overlayAutohideTimer: 120 };
const playStation = (app) => app.execute(async () => window.__kemraAutomation.appRoot.playChannel('e2e-radio'));
// Until the page has drawn a few frames since now: what the DOM holds has then reached the display.
const painted = (app) => app.execute(async () => {
  for (let i = 0; i < 3; i += 1) await new Promise((resolve) => { requestAnimationFrame(() => resolve()); });
  return true;
});
const present = (app, selector) => app.execute(async (wanted) => Boolean(document.querySelector(wanted)), selector);

test('a radio station fills the player with live bars, the guide preview with the small visualiser, and Discord with its name', { timeout: 280_000 }, async () => {
  assert.ok(binary, 'KEMRA_BINARY must name the kemra executable');
  const folder = mkdtempSync(join(tmpdir(), 'kemra-visualizer-'));
  const pulse = await startPulse(folder);
  const radio = await startRadio(folder);
  let peer = null;
  let app = null;
  let home = null;
  try {
    app = await startKemra({
      binary,
      env: { PULSE_SERVER: pulse.address },
      keepHome: true,
      prepare: (xdg) => {
        withSettingsFile({ settings, sources: [SOURCE] })(xdg);
        peer = startDiscordPeer(join(xdg.XDG_RUNTIME_DIR, 'discord-ipc-0'));
      },
    });
    home = { home: app.home, xdg: app.xdg };
    await waitForLibrarySchema(app, { appRoot: true });
    await app.execute(sqlInPage([['execute',
      'INSERT INTO channels (stream_id, source_id, category_ids, name, channel_num, enabled, direct_url) VALUES ($1, $2, $3, $4, 1, 1, $5)',
      ['e2e-radio', 'e2e-source', '["Jazz"]', STATION, radio.url]]]));
    await app.execute(recordNativeEvents, 'spectrumFrames', { 990001: 'audio-spectrum-data' });
    await playStation(app);

    // Audio only: the full-size spectrum over the player's background.
    await app.waitFor(() => present(app, '.video-background .kemra-audio-visualizer.mode-spectrum .visualizer-canvas'), {
      what: 'the spectrum in the player background', timeoutMs: 60_000,
    });
    const card = await app.execute(async () => document.querySelector('.video-background .visualizer-info-card').textContent);
    assert.match(card, new RegExp(STATION));
    // The capture follows the player's own sound: frames with a clear peak arrive.
    const frame = await app.waitFor(() => app.execute(async () => {
      const recent = window.spectrumFrames.slice(-5).map((event) => event.payload);
      return recent.find((payload) => Array.isArray(payload?.bins) && payload.bins.length === 64 && Math.max(...payload.bins) > 0.3) ?? null;
    }), { what: 'live spectrum frames of the station', timeoutMs: 30_000 });
    assert.equal(frame.wave.length, 64);
    // The canvas draws those frames: the steady tone raises a bar or two over flat ones (the synthetic
    // beat would raise them all). The bars' heights are read from the canvas itself, as shares of its height.
    const barHeights = () => app.execute(async () => {
      const canvas = document.querySelector('.video-background .visualizer-canvas');
      const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      const pitch = (canvas.width - 6 * devicePixelRatio * 31) / 32 + 6 * devicePixelRatio;
      return Array.from({ length: 32 }, (_, i) => {
        const x = Math.floor(i * pitch + 2);
        let y = canvas.height - 1;
        while (y > 0 && pixels[(y * canvas.width + x) * 4 + 3] > 0) y -= 1;
        return (canvas.height - 1 - y) / canvas.height;
      });
    });
    const heights = await app.waitFor(async () => {
      const now = await barHeights();
      const raised = now.filter((h) => h > 0.1);
      // Until the start's own sound has decayed the low bands still stand a little: wait for them to settle.
      const flat = now.filter((h) => h < 0.05);
      return raised.length >= 1 && raised.length <= 3 && flat.length >= 28 && now.every((h) => h > 0.02) ? now : null;
    }, { what: 'live bars on the canvas: the tone\'s band raised, the rest flat', timeoutMs: 60_000 });
    assert.ok(heights.some((h) => h > 0.1), `a raised bar for the tone: ${heights.map((h) => h.toFixed(2))}`);
    await painted(app);
    console.log(`the station's live spectrum, kept at ${keepDisplayScreenshot('visualizer_spectrum.png')}`);

    // The guide's preview shows the compact visualiser with its five-button picker; a pick there sticks.
    await app.execute(async () => { window.__kemraAutomation.appRoot.showView('guide'); return true; });
    await app.waitFor(() => present(app, '.guide-preview-pane .kemra-audio-visualizer.compact-visualizer .visualizer-quick-picker'), {
      what: 'the compact visualiser in the guide preview', timeoutMs: 30_000,
    });
    const titles = await app.execute(async () => [...document.querySelectorAll('.guide-preview-pane .visualizer-picker-btn')].map((b) => b.title));
    assert.deepEqual(titles, ['Spectrum Bars', 'Circular Spectrum', 'Audio Wave', 'Vinyl Disc', 'Off']);
    // Clicked again until it holds: on a busy machine the preview may still be settling its playback, its
    // visualiser gone for a moment under the pointer.
    await app.waitFor(async () => {
      await app.click('.guide-preview-pane .visualizer-picker-btn[title="Circular Spectrum"]');
      return app.waitFor(() => present(app, '.guide-preview-pane .kemra-audio-visualizer.mode-circular'), { timeoutMs: 3_000 });
    }, { what: 'the circular mode in the preview', timeoutMs: 30_000 });
    assert.equal(await app.execute(async () => localStorage.getItem('kemra_audio_visualizer_mode')), 'circular');
    await painted(app);
    await sleep(500);
    await painted(app);
    console.log(`the guide preview's compact visualiser, kept at ${keepDisplayScreenshot('visualizer_guide_preview.png')}`);

    // Discord hears the station's name.
    const activity = await waitFor(() => peer.frames().map((f) => f.body).find((body) => body?.cmd === 'SET_ACTIVITY'
      && body.args?.activity?.details === STATION) ?? null, { what: 'a SET_ACTIVITY with the station', timeoutMs: 30_000 });
    assert.equal(peer.frames()[0].body.client_id, APPLICATION_ID);
    assert.equal(activity.args.activity.state, 'Live TV');
    assert.equal(typeof activity.args.pid, 'number');

    // After a restart the station plays in the mode picked last.
    await app.close();
    app = await startKemra({ binary, env: { PULSE_SERVER: pulse.address }, reuse: home });
    await waitForLibrarySchema(app, { appRoot: true });
    await playStation(app);
    await app.waitFor(() => present(app, '.video-background .kemra-audio-visualizer.mode-circular .visualizer-canvas'), {
      what: 'the circular mode after a restart', timeoutMs: 60_000,
    });
    await app.waitFor(() => app.execute(async () => {
      const canvas = document.querySelector('.video-background .visualizer-canvas');
      const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      for (let i = 3; i < pixels.length; i += 64) if (pixels[i] > 0) return true;
      return false;
    }), { what: 'the circular spectrum drawn', timeoutMs: 30_000 });
    await painted(app);
    console.log(`the circular spectrum after a restart, kept at ${keepDisplayScreenshot('visualizer_circular.png')}`);
  } finally {
    await app?.close();
    if (home) removeHome(home.home);
    await peer?.stop();
    await radio.close();
    await pulse.stop();
    rmSync(folder, { recursive: true, force: true });
  }
});
