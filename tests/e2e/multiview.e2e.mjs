// End to end: multiview in the real program. Four small H.264 channels of one
// source, each its own test pattern; one plays, the layout picker sets the
// 2×2 grid with the native viewers, and the guide's slot buttons send the
// other three to viewers 2 to 4. Each viewer's player draws at its cell and
// plays; the whole display shows four different pictures. A click on viewer 3
// swaps it with the main player; the in-page HLS viewers play as well; after a
// restart with the layout remembered and reopened, layout and viewers return.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  callFromPage, keepDisplayScreenshot, playerProperty, postFromPage as post, removeHome, startKemra, waitForLibrarySchema,
  withSettingsFile,
} from './harness.mjs';
import { startMediaServer } from '../fakes/media_server.mjs';
import { clickTextHolding as clickText } from './pageSteps.mjs';

const binary = process.env.KEMRA_BINARY;
const CLIPS = ['one', 'two', 'three', 'four'];
const NAMES = ['Pattern One', 'Pattern Two', 'Pattern Three', 'Pattern Four'];
const streamId = (index) => `e2e-src_${index + 1}`;

// The page rectangles of the main placeholder and the viewer placeholders, in physical pixels.
function placeholderRects() {
  const ratio = window.devicePixelRatio || 1;
  const of = (element) => {
    if (!element) return null;
    const r = element.getBoundingClientRect();
    return { x: Math.round(r.left * ratio), y: Math.round(r.top * ratio), width: Math.round(r.width * ratio), height: Math.round(r.height * ratio) };
  };
  const slots = {};
  for (const id of [2, 3, 4]) slots[id] = of(document.getElementById(`multiview-slot-container-${id}`));
  return Promise.resolve({ main: of(document.querySelector('.layout-mpv-placeholder')), slots, screenX: window.screenX, screenY: window.screenY });
}

// Whether the element matching `selector` keeps its rectangle over two frames
// and is the topmost element at its centre: a click there reaches it.
function settledOnTop(selector) {
  const rectOf = () => document.querySelector(selector)?.getBoundingClientRect() ?? null;
  const frame = () => new Promise((resolve) => { requestAnimationFrame(() => resolve()); });
  const first = rectOf();
  if (!first) return Promise.resolve(false);
  return frame().then(frame).then(() => {
    const now = rectOf();
    if (!now || ['left', 'top', 'width', 'height'].some((key) => Math.abs(now[key] - first[key]) > 0.5)) return false;
    const hit = document.elementFromPoint(now.left + now.width / 2, now.top + now.height / 2);
    return Boolean(hit && hit.closest(selector) === document.querySelector(selector));
  });
}

// What the shown HLS viewers say of themselves, for a failure's message.
function viewerReport() {
  return Promise.resolve({
    mse: typeof window.MediaSource === 'function'
      && window.MediaSource.isTypeSupported('video/mp4; codecs="avc1.42E01E,mp4a.40.2"'),
    cells: [...document.querySelectorAll('.hls-absolute-wrapper')].map((wrapper) => {
      const video = wrapper.querySelector('video');
      return {
        slot: wrapper.dataset.slot, display: wrapper.style.display, time: video?.currentTime, ready: video?.readyState,
        error: video?.error?.code ?? null, shown: wrapper.querySelector('.mv-error')?.textContent ?? null,
      };
    }),
  });
}

// Each shown HLS viewer's video time.
function viewerTimes() {
  return Promise.resolve([...document.querySelectorAll('.hls-absolute-wrapper')]
    .filter((wrapper) => wrapper.style.display !== 'none')
    .map((wrapper) => [Number(wrapper.dataset.slot), wrapper.querySelector('video')?.currentTime ?? null]));
}

const near = (a, b) => Math.abs(a - b) <= 1;
const sameRect = (a, b) => Boolean(a && b) && near(a.x, b.x) && near(a.y, b.y) && near(a.width, b.width) && near(a.height, b.height);

// A small picture of one rectangle of a PNG: 8×8 RGB pixels.
function thumbnail(file, { x, y, width, height }) {
  return execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-i', file,
    '-vf', `crop=${width}:${height}:${x}:${y},scale=8:8`, '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-']);
}
const brightness = (pixels) => pixels.reduce((sum, value) => sum + value, 0) / pixels.length;
const difference = (a, b) => a.reduce((sum, value, i) => sum + Math.abs(value - b[i]), 0) / a.length;

test('four test patterns in the 2×2 grid: native and HLS viewers, swap, and the layout after a restart', { timeout: 300_000 }, async () => {
  assert.ok(binary, 'KEMRA_BINARY must name the kemra executable');
  // Four decoders and the display drawing with software GL: at ten frames a
  // second a two-core machine has less to decode and draw.
  const media = await startMediaServer({ clips: CLIPS, seconds: 120, hls: true, codec: 'h264', size: '320x180', rate: 10 });
  try {
    await walk(media);
  } finally {
    await media.close();
  }
});

async function walk(media) {
  const urls = CLIPS.map((name) => media.hlsUrl(name));
  const prepare = withSettingsFile({
    settings: {
      epgRefreshHours: 0, vodRefreshHours: 0, rememberLastChannels: true, reopenLastOnStartup: true, overlayAutohideTimer: 600,
    },
    sources: [{ id: 'e2e-src', name: 'Loopback TV', type: 'm3u', url: media.url, enabled: true }],
  });
  let app = await startKemra({ binary, prepare, keepHome: true });
  const folders = { home: app.home, xdg: app.xdg };
  const inPage = (fn, ...args) => app.execute(`async () => (${fn.toString()})(...${JSON.stringify(args)})`);
  const present = (selector) => app.execute(`async () => Boolean(document.querySelector(${JSON.stringify(selector)}))`);
  const showView = (name) => app.execute(`async () => { window.__kemraAutomation.appRoot.showView(${JSON.stringify(name)}); return true; }`);
  const slotsNow = async () => (await callFromPage(app, 'e2e_multiview_slots', {})).answer ?? [];
  const pick = async (selector, text) => {
    // The title bar shows with the controls.
    await app.execute(async () => {
      window.dispatchEvent(new CustomEvent('kemra:spatial-activity'));
      return true;
    });
    await app.waitFor(() => present('.app .title-bar.visible'), { what: 'the title bar' });
    if (!(await present('.mv-layout-dropdown'))) await app.click('.mv-layout-button');
    await app.waitFor(() => present('.mv-layout-dropdown'), { what: 'the layout picker' });
    assert.ok(await inPage(clickText, selector, text), `"${text}" in the layout picker`);
  };
  try {
    await waitForLibrarySchema(app);
    await app.execute(`async (rows) => {
      const post = ${post.toString()};
      const run = (query, values) => post('plugin:sql|execute', { db: 'sqlite:kemra.db', query, values });
      await run('INSERT INTO categories (category_id, source_id, category_name, display_order, enabled) VALUES ($1, $2, $3, 0, 1)',
        ['e2e-cat', 'e2e-src', 'Patterns']);
      await run('INSERT OR IGNORE INTO sourcesMeta (source_id) VALUES ($1)', ['e2e-src']);
      for (const [id, name, number, url] of rows) {
        await run('INSERT INTO channels (stream_id, source_id, category_ids, name, channel_num, enabled, direct_url) VALUES ($1, $2, $3, $4, $5, 1, $6)',
          [id, 'e2e-src', '["e2e-cat"]', name, number, url]);
        await run('INSERT OR IGNORE INTO channel_categories (stream_id, source_id, category_id) VALUES ($1, $2, $3)', [id, 'e2e-src', 'e2e-cat']);
      }
      return true;
    }`, CLIPS.map((_, i) => [streamId(i), NAMES[i], i + 1, urls[i]]));

    const playingFrom = async (url) => (await playerProperty(app, 'path')) === url && Number(await playerProperty(app, 'time-pos')) > 0.5;
    await app.waitFor(() => app.execute(async (id) => {
      const root = window.__kemraAutomation?.appRoot;
      return root ? root.playChannel(id).then(() => true) : null;
    }, streamId(0)), { what: 'the app root play operation' });
    await app.waitFor(() => playingFrom(urls[0]), { what: 'channel one playing', timeoutMs: 30_000 });

    // The native viewers in the 2×2 grid.
    await pick('.mv-engine-pill', 'MPV');
    await pick('.mv-layout-option', '2×2 Grid');
    await app.waitFor(() => present('.layout-2x2-cells[data-engine="mpv_canvas"]'), { what: 'the 2×2 grid of native viewers' });

    // The guide's slot buttons send the other three channels to viewers 2 to 4.
    await app.pressKey('g');
    await app.waitFor(() => app.execute(async () => document.querySelectorAll('.guide-channel-row').length === 4), {
      what: 'four guide rows', timeoutMs: 30_000,
    });
    // Each click waits for its button to hold still on top (the guide and its
    // category strip may still be laying out) and for its viewer to take the
    // channel, so a click never lands beside the button on the row, which
    // plays the row's channel in the main player instead.
    for (const slot of [2, 3, 4]) {
      const button = `.guide-channel-info[data-stream-id="${streamId(slot - 1)}"] .guide-slot-button[title="Send to Viewer ${slot}"]`;
      await app.waitFor(() => inPage(settledOnTop, button), { what: `the button of viewer ${slot} settled`, timeoutMs: 30_000 });
      await app.click(button);
      await app.waitFor(() => present(`.hls-absolute-wrapper[data-slot="${slot}"] .mv-cell.is-active`), {
        what: `viewer ${slot} taking its channel`, timeoutMs: 30_000,
      });
    }
    assert.equal(await playerProperty(app, 'path'), urls[0], 'channel one stays in the main player');
    await showView('none');

    // Each viewer's player draws at its placeholder's rectangle, from its own clip, and plays on.
    const settled = await app.waitFor(async () => {
      const [rects, slots] = [await inPage(placeholderRects), await slotsNow()];
      if (slots.length !== 3) return null;
      const ok = slots.every((slot) => sameRect(slot.rectangle, rects.slots[slot.slotId]) && slot.path === urls[slot.slotId - 1]
        && Number(slot.timePos) > 0.5 && slot.frames > 0);
      return ok ? { rects, slots } : null;
    }, { what: 'three native viewers at their cells, playing', timeoutMs: 60_000 }).catch(async (error) => {
      const seen = { rects: await inPage(placeholderRects), slots: await slotsNow(), path: await playerProperty(app, 'path') };
      throw new Error(`${error.message}: ${JSON.stringify(seen)}`);
    });
    const later = await app.waitFor(async () => {
      const slots = await slotsNow();
      const rises = settled.slots.every((before) => Number(slots.find((s) => s.slotId === before.slotId)?.timePos) > Number(before.timePos));
      return rises ? slots : null;
    }, { what: 'the viewers\' time rising', timeoutMs: 30_000 });
    assert.equal(later.length, 3);
    assert.ok(sameRect(await inPage(placeholderRects).then((r) => r.main), settled.rects.main));

    // The display shows four different pictures, none of them black.
    await app.moveMouse(1000, 12);
    await new Promise((resolve) => { setTimeout(resolve, 2000); });
    const shot = keepDisplayScreenshot('multiview-2x2-mpv.png');
    console.log(`the 2×2 grid kept at ${shot}`);
    const { rects } = settled;
    const offset = (rect) => ({
      x: rect.x + Math.max(0, rects.screenX) + 8, y: rect.y + Math.max(0, rects.screenY) + 8,
      width: rect.width - 16, height: rect.height - 48,
    });
    const pictures = [rects.main, rects.slots[2], rects.slots[3], rects.slots[4]].map((rect) => thumbnail(shot, offset(rect)));
    for (const [i, picture] of pictures.entries()) assert.ok(brightness(picture) > 20, `cell ${i + 1} is not black`);
    for (let i = 0; i < pictures.length; i += 1) {
      for (let j = i + 1; j < pictures.length; j += 1) {
        assert.ok(difference(pictures[i], pictures[j]) > 8, `cells ${i + 1} and ${j + 1} show different pictures`);
      }
    }

    // A click on viewer 3 plays its channel in the main player and moves channel one to the viewer.
    await app.click('.hls-absolute-wrapper[data-slot="3"] .mv-cell');
    await app.waitFor(() => playingFrom(urls[2]), { what: 'channel three in the main player', timeoutMs: 30_000 });
    await app.waitFor(async () => (await slotsNow()).find((slot) => slot.slotId === 3)?.path === urls[0], {
      what: 'channel one in viewer 3', timeoutMs: 30_000,
    });

    // The in-page HLS viewers play too.
    await pick('.mv-engine-pill', 'HLS');
    await app.waitFor(() => present('.layout-2x2-cells[data-engine="hls"]'), { what: 'the HLS viewers' });
    await app.waitFor(async () => (await slotsNow()).length === 0, { what: 'the native viewers stopped' });
    const first = await app.waitFor(async () => {
      const times = await inPage(viewerTimes);
      return times.length === 3 && times.every(([, time]) => time > 0.5) ? times : null;
    }, { what: 'three HLS viewers playing', timeoutMs: 60_000 }).catch(async (error) => {
      const report = await inPage(viewerReport);
      const fetched = media.requests.filter((path) => path.startsWith('/hls/')).slice(-12);
      throw new Error(`${error.message}: ${JSON.stringify(report)}; fetched ${JSON.stringify(fetched)}`);
    });
    await app.waitFor(async () => {
      const times = await inPage(viewerTimes);
      return times.every(([slot, time]) => time > first.find(([s]) => s === slot)[1]);
    }, { what: 'the HLS viewers\' time rising', timeoutMs: 30_000 });
    // The picker closes on a press elsewhere; the page then draws the viewers alone.
    await app.execute(async () => {
      document.body.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
      return true;
    });
    await app.waitFor(async () => !(await present('.mv-layout-dropdown')), { what: 'the layout picker closed' });
    // Software compositing on a busy machine brings the display up to date a little later.
    await app.moveMouse(300, 300);
    await new Promise((resolve) => { setTimeout(resolve, 3000); });
    console.log(`the HLS grid kept at ${keepDisplayScreenshot('multiview-2x2-hls.png')}`);

    // The layout is saved as it changes.
    await app.waitFor(() => {
      try {
        const file = JSON.parse(readFileSync(join(folders.xdg.XDG_DATA_HOME, 'com.kemra.app', '.settings.dat'), 'utf8'));
        const saved = file.settings?.savedLayoutState;
        return saved?.layout === '2x2' && saved.engineMode === 'hls' && saved.mainChannel?.channelName === NAMES[2]
          && saved.slots.filter((slot) => slot.active).length === 3;
      } catch {
        return false;
      }
    }, { what: 'the saved layout in the settings file' });
  } catch (error) {
    await app.close();
    removeHome(folders.home);
    throw error;
  }
  await app.close();

  // After a restart the layout, the main channel and the viewers return.
  app = await startKemra({ binary, reuse: folders });
  try {
    await app.waitFor(() => present('.layout-2x2-cells[data-engine="hls"]'), { what: 'the 2×2 grid again', timeoutMs: 60_000 });
    await app.waitFor(async () => (await playerProperty(app, 'path')) === urls[2], { what: 'channel three in the main player again', timeoutMs: 60_000 });
    await app.waitFor(async () => {
      const times = await inPage(viewerTimes);
      return times.length === 3 && times.every(([, time]) => time > 0.5);
    }, { what: 'the three viewers playing again', timeoutMs: 60_000 }).catch(async (error) => {
      throw new Error(`${error.message}: ${JSON.stringify(await inPage(viewerReport))}`);
    });
  } finally {
    await app.close();
    removeHome(folders.home);
  }
}
