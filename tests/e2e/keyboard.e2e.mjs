// End to end: the real program driven by the keyboard alone. A title-bar
// button pressed with Enter opens a view; the guide opened after it takes the
// focus, so the next Enter plays the guide's row and not that button again.
// The arrows page the guide's hours instead of seeking; over the full-window
// player Shift+Tab walks the shown control bar, and once the controls have
// faded out Tab reaches none of them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  keepDisplayScreenshot, keepScreenshot, playerProperty, postFromPage as post, startKemra, waitForLibrarySchema, withSettingsFile,
} from './harness.mjs';
import { startMediaServer } from '../fakes/media_server.mjs';
import { seedGuide } from './guide_seed.mjs';

const binary = process.env.KEMRA_BINARY;
const KEY = { tab: '\uE004', enter: '\uE007', shift: '\uE008', escape: '\uE00C', arrowLeft: '\uE012', arrowRight: '\uE014' };

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// What holds the keyboard focus, and whether a person can see it: nothing
// hidden on the way up (no display none, hidden visibility or opacity 0) and
// nothing inert around it.
const focused = (app) => app.execute(async () => {
  const el = document.activeElement;
  if (!el || el === document.body) return { body: true, seen: true };
  let seen = !el.closest('[inert]');
  for (let node = el; seen && node && node !== document.documentElement; node = node.parentElement) {
    const style = getComputedStyle(node);
    if (style.display === 'none' || style.visibility === 'hidden' || Number(style.opacity) === 0) seen = false;
  }
  const rect = el.getBoundingClientRect();
  return {
    body: false,
    seen: seen && rect.width > 0 && rect.height > 0,
    label: el.getAttribute('aria-label') || el.getAttribute('title') || el.dataset.view || el.textContent.trim().slice(0, 40),
    view: el.dataset.view ?? null,
    streamId: el.dataset.streamId ?? null,
    inBar: Boolean(el.closest('.control-bar')),
    inTitleBar: Boolean(el.closest('.title-bar')),
    menuItem: el.getAttribute('role') === 'menuitemradio',
  };
});
const activeView = (app) => app.execute(async () => window.__kemraAutomation.appRoot.state().activeView);
const firstHour = (app) => app.execute(async () => document.querySelector('.guide-time-marker')?.textContent ?? null);

test('the keyboard alone drives the guide and never lands on a hidden control', { timeout: 240_000 }, async () => {
  assert.ok(binary, 'KEMRA_BINARY must name the kemra executable');
  const media = await startMediaServer({ clips: ['news', 'sport'], seconds: 120 });
  const app = await startKemra({
    binary,
    prepare: withSettingsFile({
      // No start-up sync of the seeded source, whose address is no playlist.
      settings: { overlayAutohideTimer: 120, epgRefreshHours: 0, vodRefreshHours: 0 },
      sources: [{ id: 'e2e-src', name: 'Loopback TV', type: 'm3u', url: media.url, enabled: true }],
    }),
  });
  try {
    await waitForLibrarySchema(app, { appRoot: true });
    await seedGuide(app, media);
    await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('.app .title-bar.visible'))), { what: 'the title bar' });

    // Tab to the Series button and press it with Enter.
    const walk = [];
    for (let i = 0; i < 12 && walk.at(-1)?.view !== 'series'; i += 1) {
      await app.pressKey(KEY.tab);
      walk.push(await focused(app));
    }
    assert.equal(walk.at(-1)?.view, 'series', `Tab reaches the Series button: ${JSON.stringify(walk)}`);
    await app.pressKey(KEY.enter);
    await app.waitFor(async () => (await activeView(app)) === 'series', { what: 'the Series view' });
    await pause(300);

    // The guide opened next takes the focus onto its first row (nothing plays yet).
    await app.pressKey('g');
    await app.waitFor(() => app.execute(async () => document.querySelectorAll('.guide-channel-row').length === 2), {
      what: 'two guide rows', timeoutMs: 30_000,
    });
    await app.waitFor(async () => (await focused(app)).streamId === 'e2e-src_1', { what: 'the focus on the first row' })
      .catch(async (error) => { throw new Error(`${error.message}; focused: ${JSON.stringify(await focused(app))}`); });

    // The arrows page the hours.
    const start = await app.waitFor(() => firstHour(app), { what: 'the hour markers' });
    await app.pressKey(KEY.arrowRight);
    await app.waitFor(async () => (await firstHour(app)) !== start, { what: 'the hours one page on' });
    const later = await firstHour(app);
    await app.pressKey(KEY.arrowRight);
    await app.waitFor(async () => ![start, later].includes(await firstHour(app)), { what: 'the hours two pages on' });
    await app.pressKey(KEY.arrowLeft);
    await app.waitFor(async () => (await firstHour(app)) === later, { what: 'the hours one page back' });
    assert.equal((await focused(app)).streamId, 'e2e-src_1', 'the arrows leave the focus on its row');
    await pause(300);
    keepScreenshot('keyboard_guide_focus.png', await app.screenshot());

    // Enter plays the focused row and leaves the guide open.
    await app.pressKey(KEY.enter);
    await app.waitFor(async () => (await playerProperty(app, 'path')) === media.clipUrl('news'), {
      what: 'the focused row playing', timeoutMs: 30_000,
    });
    assert.equal(await activeView(app), 'guide', 'Enter did not press the Series button again');

    // Back to the full-window player with its controls shown: Shift+Tab walks the control bar from its end.
    await app.pressKey('g');
    await app.waitFor(async () => (await activeView(app)) === 'none', { what: 'the full-window player' });
    await app.waitFor(() => app.execute(async () => {
      const bar = document.querySelector('.control-bar');
      return Boolean(bar) && !bar.classList.contains('control-bar-hidden') && getComputedStyle(bar).opacity === '1';
    }), { what: 'the control bar shown' });
    // Other visible things (a notice) may come first; the walk ends where it leaves the bar.
    const back = [];
    for (let i = 0; i < 40 && !(back.some((step) => step.inBar) && !back.at(-1).inBar); i += 1) {
      await app.pressChord(KEY.shift, KEY.tab);
      back.push(await focused(app));
    }
    const bar = back.filter((step) => step.inBar);
    assert.ok(bar.length > 5, `Shift+Tab walks the shown bar: ${JSON.stringify(back)}`);
    assert.ok(back.every((step) => step.seen && !step.menuItem), `only shown controls, no item of the closed speed menu: ${JSON.stringify(back)}`);
    assert.ok(bar.some((step) => /^Playback Speed/.test(step.label)), `the speed menu's own button is reached: ${JSON.stringify(bar)}`);
    // One step forward is the bar's first control again, for the picture.
    await app.pressKey(KEY.tab);
    assert.equal((await focused(app)).inBar, true);
    await pause(300);
    keepDisplayScreenshot('keyboard_control_bar_focus.png');

    // Escape hides the controls at once; Tab then finds none of them.
    await app.pressKey(KEY.escape);
    await app.waitFor(() => app.execute(async () => document.querySelector('.control-bar')?.classList.contains('control-bar-hidden')
      && !document.querySelector('.title-bar').classList.contains('visible')), { what: 'the controls faded out' });
    const hidden = [];
    for (let i = 0; i < 12; i += 1) {
      await app.pressKey(KEY.tab);
      hidden.push(await focused(app));
    }
    assert.ok(hidden.every((step) => step.seen && !step.inBar && !step.inTitleBar), `Tab reaches no hidden control: ${JSON.stringify(hidden)}`);
    assert.equal(await activeView(app), 'none', 'no hidden control was pressed or focused into opening a view');
  } finally {
    await app.close();
    await media.close();
  }
});
