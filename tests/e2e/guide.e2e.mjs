// End to end: the TV guide of the real program on a seeded library. Two
// channels on loopback clips with a day of programmes: the guide shows their
// rows, programme blocks and the "now" line; a click on a channel plays its
// clip, and the player's picture sits exactly in the preview pane.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { keepScreenshot, postFromPage as post, startKemra, waitForLibrarySchema, withSettingsFile } from './harness.mjs';
import { startMediaServer } from '../fakes/media_server.mjs';
import { seedGuide } from './guide_seed.mjs';
import { waitForKeyboard } from './pageSteps.mjs';

const binary = process.env.KEMRA_BINARY;

test('the guide shows the seeded channels and plays one in its preview', { timeout: 240_000 }, async () => {
  assert.ok(binary, 'KEMRA_BINARY must name the kemra executable');
  const media = await startMediaServer({ clips: ['news', 'sport'], seconds: 120 });
  const app = await startKemra({
    binary,
    prepare: withSettingsFile({
      settings: {},
      sources: [{ id: 'e2e-src', name: 'Loopback TV', type: 'm3u', url: media.url, enabled: true }],
    }),
  });
  try {
    await waitForLibrarySchema(app);

    await seedGuide(app, media);

    await waitForKeyboard(app);
    await app.pressKey('g');
    await app.waitFor(() => app.execute(async () => document.querySelectorAll('.guide-channel-row').length === 2), {
      what: 'two guide rows', timeoutMs: 30_000,
    });
    await app.waitFor(() => app.execute(async () => document.querySelectorAll('.program-block.current').length === 2), {
      what: 'the running programme of each channel',
    });
    assert.ok(await app.execute(async () => Boolean(document.querySelector('.guide-now-line'))), 'the now line is drawn');

    await app.click('.guide-channel-info[data-stream-id="e2e-src_1"]');
    const mpvPath = () => app.execute(async () => {
      try {
        return String(await window.mpv.getProperty('path'));
      } catch (error) {
        return `error: ${error?.message ?? error}`;
      }
    });
    await app.waitFor(async () => (await mpvPath()) === media.clipUrl('news'), {
      what: 'mpv playing the clicked channel', timeoutMs: 30_000,
    });

    const preview = () => app.execute(async () => {
      const rect = document.querySelector('.guide-preview-video').getBoundingClientRect();
      const r = window.devicePixelRatio || 1;
      return { x: Math.round(rect.left * r), y: Math.round(rect.top * r), width: Math.round(rect.width * r), height: Math.round(rect.height * r) };
    });
    const shown = () => app.execute(`async () => {
      const post = ${post.toString()};
      return post('e2e_video_rectangle', {});
    }`);
    let last = null;
    await app.waitFor(async () => {
      const [wanted, actual] = [await preview(), await shown()];
      last = { wanted, actual };
      return actual && !actual.fill && actual.x === wanted.x && actual.y === wanted.y
        && actual.width === wanted.width && actual.height === wanted.height;
    }, { what: 'the picture under the preview pane', timeoutMs: 30_000 }).catch((error) => {
      throw new Error(`${error.message}: ${JSON.stringify(last)}`);
    });

    const file = keepScreenshot('guide.png', await app.screenshot());
    console.log(`guide kept at ${file}`);

    const setView = (changes) => app.execute(async (state) => {
      const { useUIStore } = await window.__kemraAutomation.ui();
      useUIStore.setState(state);
      return true;
    }, changes);

    // Three columns: the channel list, and the preview over the selected channel's schedule.
    await setView({ epgThreeColumn: true });
    await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('.guide-alt-right-pane .guide-alt-schedule-row.running'))
      && document.querySelectorAll('.guide-channel-row.alt-mode').length === 2), { what: 'the three-column guide' });
    const running = await app.execute(async () => [...document.querySelectorAll('.guide-alt-schedule-row.running .guide-alt-schedule-title span')]
      .map((e) => e.textContent));
    assert.deepEqual(running, ['World Today', 'Running'], 'the schedule starts with the running programme');
    keepScreenshot('guide-three-column.png', await app.screenshot());

    // The pointer over the preview, moving until `stillPointing` clears, so the controls stay up for the picture.
    const pointAtPreview = () => app.execute(async () => {
      clearInterval(window.__e2eMoving);
      const move = () => {
        const pane = document.querySelector('.guide-preview-pane');
        pane?.dispatchEvent(new MouseEvent('mouseover', { bubbles: true }));
        pane?.dispatchEvent(new MouseEvent('mousemove', { bubbles: true }));
      };
      move();
      window.__e2eMoving = setInterval(move, 300);
      return true;
    });
    const stopPointing = () => app.execute(async () => {
      clearInterval(window.__e2eMoving);
      document.querySelector('.guide-preview-pane')?.dispatchEvent(new MouseEvent('mouseout', { bubbles: true }));
      return true;
    });

    // The mini bar with the time-shift seek row of the playing clip.
    await setView({ epgThreeColumn: false });
    await pointAtPreview();
    await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('.guide-preview-minibar .guide-seek-row'))), {
      what: 'the seek row of the time-shift cache', timeoutMs: 30_000,
    });
    keepScreenshot('guide-minibar.png', await app.screenshot());

    // The alternate view: the player's overlay controls over the preview.
    await setView({ epgView: 'alternate' });
    await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('.guide-top-section.alternate-view .player-overlay-controls'))), {
      what: 'the overlay controls in the alternate view',
    });
    keepScreenshot('guide-alternate-controls.png', await app.screenshot());
    await stopPointing();

    // Sorted by name, the letter jumper offers the letters the list starts with.
    await setView({ epgView: 'traditional', channelSortOrder: 'alphabetical' });
    await app.click('.guide-letter-jumper > button');
    const letters = await app.execute(async () => [...document.querySelectorAll('.guide-letter-menu button:not(:disabled)')]
      .map((b) => b.textContent));
    assert.deepEqual(letters, ['L'], 'only the letter of the two channels is enabled');
    keepScreenshot('guide-letter-jumper.png', await app.screenshot());

    // The Light preset: dark text on light panels, as the browser draws them.
    await app.click('.guide-letter-jumper > button');
    await setView({ channelSortOrder: 'provider' });
    await app.execute(async () => {
      const { useSettingsStore } = await window.__kemraAutomation.settings();
      useSettingsStore.getState().setTheme('light');
      return true;
    });
    await app.waitFor(() => app.execute(async () => document.documentElement.getAttribute('data-theme') === 'light'), { what: 'the Light theme' });
    const contrasts = await app.execute(async () => {
      const channels = (text) => text.match(/[\d.]+/g).map(Number);
      const over = (top, bottom) => [0, 1, 2].map((i) => top[i] * (top[3] ?? 1) + bottom[i] * (1 - (top[3] ?? 1)));
      const luminance = (rgb) => {
        const [r, g, b] = rgb.map((v) => v / 255).map((c) => (c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4));
        return 0.2126 * r + 0.7152 * g + 0.0722 * b;
      };
      const ratio = (a, b) => (Math.max(luminance(a), luminance(b)) + 0.05) / (Math.min(luminance(a), luminance(b)) + 0.05);
      // What lies under a text: the page's background, then each painted ancestor from the outside in.
      const probe = document.body.appendChild(document.createElement('div'));
      probe.style.background = 'var(--bg-primary)';
      const page = channels(getComputedStyle(probe).backgroundColor);
      probe.remove();
      const ground = (element) => {
        const layers = [];
        for (let node = element; node; node = node.parentElement) layers.unshift(getComputedStyle(node).backgroundColor);
        return layers.map(channels).filter((c) => (c[3] ?? 1) > 0).reduce((under, top) => over(top, under), page);
      };
      return Object.fromEntries(['.guide-channel-label', '.program-block.current .program-title', '.guide-time-marker', '.guide-info-title']
        .map((selector) => {
          const element = document.querySelector(selector);
          const base = ground(element);
          return [selector, Math.round(ratio(over(channels(getComputedStyle(element).color), base), base) * 10) / 10];
        }));
    });
    for (const [selector, ratio] of Object.entries(contrasts)) assert.ok(ratio >= 4.5, `${selector} at ${ratio}:1 on the Light theme`);
    console.log(`light guide kept at ${keepScreenshot('guide-light.png', await app.screenshot())}`);
  } finally {
    await app.close();
    await media.close();
  }
});
