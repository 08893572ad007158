// The title bar's Cast control, used as a new user would: a private Avahi
// daemon (tests/support/private-mdns) with a fake Cast receiver announcing
// itself there, kemra on that daemon's system bus and a channel playing from
// a loopback media server. The greyed Cast button opens the dialog that turns
// Cast on; the dropdown lists the device, connects to it and shows
// "Connected"; "Cast Current Video" sends the playing channel to the device,
// which receives LOAD with the channel's playlist address.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  keepScreenshot, sqlInPage, startKemra, waitForLibrarySchema, withSettingsFile,
} from './harness.mjs';
import { startAnnouncedDevice } from './castDevice.mjs';
import { startMediaServer } from '../fakes/media_server.mjs';

const binary = process.env.KEMRA_BINARY;
const FRIENDLY_NAME = 'Kemra Test TV';
const MEDIA = 'urn:x-cast:com.google.cast.media';

// What the page shows of the Cast control: the button's class and tooltip, and the dropdown's texts.
const castControl = async () => {
  window.dispatchEvent(new CustomEvent('kemra:spatial-activity'));
  const button = document.querySelector('.title-bar-cast-btn');
  const text = (selector) => [...document.querySelectorAll(selector)].map((node) => node.textContent);
  return {
    button: button ? { className: button.className, title: button.title } : null,
    dialog: text('.cast-enable-dialog h2'),
    devices: text('.cast-device-item'),
    state: text('.cast-session-state'),
    device: text('.cast-session-device'),
    castCurrent: text('.cast-current-btn'),
  };
};

test('Cast turned on from the greyed button lists the device, connects and casts the playing channel', { timeout: 240_000 }, async () => {
  const media = await startMediaServer({ clips: ['alpha'], seconds: 120 });
  const cast = await startAnnouncedDevice(binary, FRIENDLY_NAME);
  const { env } = cast;
  let app;
  try {

    app = await startKemra({ binary, env, prepare: withSettingsFile({ settings: { overlayAutohideTimer: 120 } }) });
    await waitForLibrarySchema(app, { appRoot: true });
    const channelUrl = media.liveUrl('alpha');
    await app.execute(sqlInPage([
      ['execute', 'INSERT INTO channels (stream_id, source_id, category_ids, name, channel_num, enabled, direct_url) VALUES ($1, $2, $3, $4, $5, 1, $6)',
        ['e2e-news', 'e2e-source', '["e2e-cat"]', 'Alpha News', 1, channelUrl]],
    ]));
    await app.waitFor(() => app.execute(async () => window.__kemraAutomation.appRoot.playChannel('e2e-news').then(() => true)),
      { what: 'the channel asked to play' });
    await app.waitFor(async () => (await app.execute(async () => window.__kemraAutomation.appRoot.state()))
      .currentChannel === 'e2e-news', { what: 'the channel playing' });

    // Cast starts turned off: the greyed button explains and offers to turn it on.
    const off = await app.waitFor(async () => {
      const shown = await app.execute(castControl);
      return shown.button ? shown : null;
    }, { what: 'the Cast button in the title bar' });
    assert.deepEqual(off.button, { className: 'titlebar-icon-btn title-bar-cast-btn disabled', title: 'Google Cast (disabled)' });
    await app.click('.title-bar-cast-btn');
    assert.deepEqual((await app.execute(castControl)).dialog, ['Google Cast Disabled']);
    keepScreenshot('cast-control-enable-dialog.png', await app.screenshot());
    await app.click('.cast-enable-dialog .btn-primary');

    const enabled = await app.waitFor(async () => {
      const shown = await app.execute(castControl);
      return shown.dialog.length === 0 && shown.button?.title === 'Google Cast' ? shown : null;
    }, { what: 'the live Cast button' });
    assert.equal(enabled.button.className, 'titlebar-icon-btn title-bar-cast-btn');

    await app.click('.title-bar-cast-btn');
    const listed = await app.waitFor(async () => {
      const shown = await app.execute(castControl);
      return shown.devices.includes(FRIENDLY_NAME) ? shown : null;
    }, { timeoutMs: 30_000, what: 'the device listed in the dropdown' });
    assert.deepEqual(listed.devices, [FRIENDLY_NAME]);
    keepScreenshot('cast-control-devices.png', await app.screenshot());

    await app.click('.cast-device-item');
    const connected = await app.waitFor(async () => {
      const shown = await app.execute(castControl);
      return shown.state.length > 0 ? shown : null;
    }, { what: 'the session in the dropdown' });
    assert.deepEqual(
      { state: connected.state, device: connected.device, castCurrent: connected.castCurrent, button: connected.button },
      {
        state: ['Connected'],
        device: [FRIENDLY_NAME],
        castCurrent: ['Cast Current Video'],
        button: { className: 'titlebar-icon-btn title-bar-cast-btn connected active', title: `Casting to ${FRIENDLY_NAME}` },
      },
    );

    await app.click('.cast-current-btn');
    const load = await app.waitFor(() => cast.messages()
      .find((message) => message.namespace === MEDIA && message.payload?.type === 'LOAD'), { what: 'LOAD on the device' });
    // The channel's transport stream goes to the device as its playlist form, named as the channel.
    assert.equal(load.payload.media.contentId, channelUrl.replace(/\.ts$/, '.m3u8'));
    assert.equal(load.payload.media.contentType, 'application/x-mpegURL');
    assert.equal(load.payload.media.metadata?.title, 'Alpha News');
    assert.equal(load.payload.media.metadata?.subtitle, 'Live TV');

    // The dropdown again, open on the running session, for the picture.
    await app.waitFor(async () => {
      const shown = await app.execute(castControl);
      if (shown.state.length > 0) return true;
      await app.click('.title-bar-cast-btn');
      return false;
    }, { what: 'the dropdown open on the session' });
    await new Promise((resolve) => { setTimeout(resolve, 500); });
    keepScreenshot('cast-control-dropdown.png', await app.screenshot());
  } finally {
    if (app) await app.close();
    await cast.stop();
    await media.close?.();
  }
});
