// End to end: the phone remote from both ends. A real browser opens the
// companion page at the pairing address, pairs, moves the desktop's focus with
// its d-pad, shows a seeded channel with a hostile name literally in its guide
// and plays it with a tap; without a token or with a wrong one it stays at the
// pairing screen.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  freePort, keepScreenshot, postFromPage as post, startBrowser, startKemra, waitFor, waitForLibrarySchema, withSettingsFile,
} from './harness.mjs';

const binary = process.env.KEMRA_BINARY;
const NAME = 'Quote "A" & <B>';
const STREAM = 'e2e-src_1';
const painted = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));

const phoneText = (phone, selector) => phone.execute(async (s) => document.querySelector(s)?.textContent ?? null, selector);
const phoneShows = (phone, selector) => phone.execute(async (s) => {
  const el = document.querySelector(s);
  return Boolean(el) && !el.hidden && el.getClientRects().length > 0;
}, selector);

test('a phone browser pairs, moves the focus and plays from its guide', { timeout: 280_000 }, async () => {
  assert.ok(binary, 'KEMRA_BINARY must name the kemra executable');
  const port = await freePort();
  const app = await startKemra({
    binary,
    prepare: withSettingsFile({
      settings: { startupView: 'none', epgRefreshHours: 0, remoteControlPort: port },
      sources: [{ id: 'e2e-src', name: 'Loopback TV', type: 'm3u', url: 'http://127.0.0.1:9/none.m3u', enabled: true }],
    }),
  });
  let phone = null;
  try {
    await waitForLibrarySchema(app, { appRoot: true });
    await app.execute(async (channel) => {
      const { db } = await window.__kemraAutomation.library();
      await db.categories.put({ category_id: 'e2e-cat', source_id: 'e2e-src', category_name: 'Odd Names', enabled: true, channel_count: 1 });
      await db.channels.put(channel);
      return true;
    }, { stream_id: STREAM, source_id: 'e2e-src', category_ids: ['e2e-cat'], name: NAME, channel_num: 1, is_favorite: true, enabled: true });

    const status = await app.execute(`async () => {
      const post = ${post.toString()};
      await post('web_serve_start', { port: ${port} });
      return post('web_serve_status');
    }`);
    assert.equal(status.running, true);
    assert.equal(status.port, port);

    phone = await startBrowser(status.remote_url);
    await phone.waitFor(async () => (await phoneText(phone, '#conn-text')) === 'Connected', { what: 'the phone to pair', timeoutMs: 30_000 });
    assert.equal(await phoneShows(phone, '#pairing'), false);

    // The d-pad moves the desktop's TV focus.
    const focused = () => app.execute(async () => {
      const el = document.querySelector('.tv-focused');
      return el ? el.outerHTML.slice(0, 200) : null;
    });
    const before = await focused();
    await phone.click('[data-key="down"]');
    await app.waitFor(async () => {
      const now = await focused();
      return now !== null && now !== before;
    }, { what: 'the phone moving the desktop focus' });
    assert.equal(await app.execute(async () => window.__kemraLastNavSource), 'remote');
    await phone.execute(painted);
    console.log(`phone remote kept at ${keepScreenshot('phone_remote_remote.png', await phone.screenshot())}`);

    // The guide shows the hostile name as text, and a tap plays the channel.
    await phone.click('[data-tab="guide"]');
    await phone.waitFor(async () => (await phoneText(phone, `#guide-list [data-id="${STREAM}"] .c-name`)) === NAME,
      { what: 'the seeded channel in the phone guide', timeoutMs: 30_000 });
    assert.equal(await phone.execute(async () => document.querySelectorAll('#guide-list b, #guide-list [a]').length), 0);
    await phone.execute(painted);
    console.log(`phone guide kept at ${keepScreenshot('phone_remote_guide.png', await phone.screenshot())}`);
    await phone.click(`#guide-list [data-id="${STREAM}"]`);
    await app.waitFor(async () => (await app.execute(async () => window.__kemraAutomation.appRoot.state().currentChannel)) === STREAM,
      { what: 'the desktop playing the tapped channel', timeoutMs: 30_000 });
    assert.equal(await phoneText(phone, '#toast'), `Tuning to ${NAME}`);

    // Without a token, or with a wrong one, the page waits at the pairing screen.
    const origin = new URL(status.remote_url).origin;
    for (const address of [`${origin}/remote`, `${origin}/remote?token=0123456789abcdef0123456789abcdef`]) {
      await phone.open(address);
      await phone.waitFor(() => phoneShows(phone, '#pairing'), { what: `the pairing screen at ${address}`, timeoutMs: 20_000 });
      assert.notEqual(await phoneText(phone, '#conn-text'), 'Connected');
    }
  } finally {
    await phone?.close();
    await app.close();
  }
});
