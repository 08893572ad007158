// End to end: the phone remote from both ends. The Controllers tab's first
// open offers the phone remote; enabling it starts the server on the chosen
// port and shows the pairing code and address; a key bound there reaches the
// settings file. A real browser then opens the companion page at the pairing
// address, pairs, moves the desktop's focus with
// its d-pad, shows a seeded channel with a hostile name literally in its guide
// and plays it with a tap; without a token or with a wrong one it stays at the
// pairing screen.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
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

    // The Controllers tab, opened for the first time, offers to turn the phone remote on.
    await app.click('.title-bar .settings-btn');
    await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('.settings-nav-item[data-key="controllers"]'))),
      { what: 'the settings panel' });
    await app.execute(async () => {
      document.querySelector('.settings-nav-item[data-key="controllers"]').scrollIntoView({ block: 'nearest' });
      return true;
    });
    await app.click('.settings-nav-item[data-key="controllers"]');
    await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('.controllers-remote .controllers-callout .btn-primary'))),
      { what: 'the prompt to enable the phone remote' });
    await app.click('.controllers-remote .controllers-callout .btn-primary');
    await app.waitFor(() => app.execute(async (p) => document.querySelector('.controllers-remote .controllers-section-title')
      ?.textContent.includes(`Server Active (Port ${p})`), port), { what: 'the server active on the chosen port', timeoutMs: 30_000 });
    const status = await app.execute(`async () => {
      const post = ${post.toString()};
      return post('web_serve_status');
    }`);
    assert.equal(status.running, true);
    assert.equal(status.port, port);
    const pairing = await app.waitFor(() => app.execute(async () => {
      const img = document.querySelector('.controllers-qr img');
      return img?.src.startsWith('data:image/png;base64,')
        ? { png: img.src.slice('data:image/png;base64,'.length), address: document.querySelector('[data-testid="pairing-url"]').textContent }
        : null;
    }), { what: 'the pairing QR code' });
    assert.equal(pairing.address, status.remote_url);
    const png = Buffer.from(pairing.png, 'base64');
    assert.equal(png.subarray(1, 4).toString(), 'PNG');
    assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [240, 240], 'the code is drawn 240 pixels square');
    await app.execute(async () => {
      document.querySelector('.controllers-pairing').scrollIntoView({ block: 'center' });
      await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
      return true;
    });
    console.log(`controllers tab kept at ${keepScreenshot('phone_remote_controllers_tab.png', await app.screenshot())}`);

    // A key bound to a pad button reaches the settings file.
    const northKey = '.controllers-binding:nth-child(4) .controllers-key';
    await app.execute(async (selector) => {
      document.querySelector(selector).scrollIntoView({ block: 'center' });
      return true;
    }, northKey);
    await app.click(northKey);
    await app.pressKey('k');
    const settingsFile = join(app.xdg.XDG_DATA_HOME, 'com.kemra.app', '.settings.dat');
    const bound = await waitFor(async () => {
      const mappings = JSON.parse(readFileSync(settingsFile, 'utf8')).settings?.keyboardControllerMappings ?? {};
      return Object.entries(mappings).find(([key]) => /^(KeyK|k)$/.test(key)) ?? null;
    }, { what: 'the bound key in the settings file' });
    assert.equal(bound[1], 'north');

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
