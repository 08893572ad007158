// Casting from the page to a fake device found over mDNS: a private Avahi
// daemon (tests/support/private-mdns), the fake Cast receiver announcing
// itself there, and kemra on that daemon's system bus. The page starts
// discovery, sees the device in "cast-devices", connects ("cast-status"
// connected), loads a stream (the device receives LOAD) and disconnects (the
// device receives the media STOP, the application STOP and CLOSE).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  commandOutcome, keepScreenshot, recordNativeEvents, startKemra, waitFor, waitForLibrarySchema,
} from './harness.mjs';
import { startAnnouncedDevice } from './castDevice.mjs';

const binary = process.env.KEMRA_BINARY;
const FRIENDLY_NAME = 'Kemra Test TV';

const RECEIVER = 'urn:x-cast:com.google.cast.receiver';
const MEDIA = 'urn:x-cast:com.google.cast.media';
const CONNECTION = 'urn:x-cast:com.google.cast.tp.connection';

const events = (app) => app.execute(async () => window.castEvents);

test('the page finds an announced device, connects, loads a stream and disconnects', { timeout: 240_000 }, async () => {
  const cast = await startAnnouncedDevice(binary, FRIENDLY_NAME);
  const { env, port } = cast;
  let app;
  try {

    app = await startKemra({ binary, env });
    // The home screen first, so the picture shows the finished page.
    await waitForLibrarySchema(app, { appRoot: true });
    await waitFor(() => app.execute(recordNativeEvents, 'castEvents', { 9101: 'cast-devices', 9102: 'cast-status' }),
      { what: 'the page listening to the cast events' });

    assert.deepEqual(await app.execute(commandOutcome, 'cast_start_discovery', {}), { ok: true, value: null });
    const expected = { id: `fake-cast-${port}._googlecast._tcp.local.`, name: FRIENDLY_NAME, ip: '127.0.0.1', port };
    const listed = await waitFor(async () => (await events(app))
      .filter((event) => event.name === 'cast-devices')
      .map((event) => event.payload.find((entry) => entry.name === FRIENDLY_NAME))
      .find(Boolean), { timeoutMs: 30_000, what: 'the device in "cast-devices"' });
    assert.deepEqual(listed, expected);
    const devices = await app.execute(commandOutcome, 'cast_get_devices', {});
    assert.ok(devices.value.some((entry) => entry.id === expected.id), JSON.stringify(devices));

    assert.deepEqual(await app.execute(commandOutcome, 'cast_connect', { ip: listed.ip, port: listed.port, name: listed.name }),
      { ok: true, value: null });
    const connected = await waitFor(async () => (await events(app))
      .find((event) => event.name === 'cast-status' && event.payload.connected), { what: 'a connected "cast-status"' });
    assert.equal(connected.payload.deviceName, FRIENDLY_NAME);

    const url = 'http://127.0.0.1:9/live/stream.m3u8';
    assert.deepEqual(await app.execute(commandOutcome, 'cast_load_media',
      { url, title: 'News', subtitle: 'Live TV', mimeType: 'application/x-mpegURL' }), { ok: true, value: null });
    // The device prints what it received a moment later.
    const load = await waitFor(() => cast.messages()
      .find((message) => message.namespace === MEDIA && message.payload?.type === 'LOAD'), { what: 'LOAD on the device' });
    assert.equal(load.payload.media.contentId, url);
    assert.equal(load.payload.media.streamType, 'LIVE');
    keepScreenshot('cast-connected.png', await app.screenshot());

    assert.deepEqual(await app.execute(commandOutcome, 'cast_disconnect', {}), { ok: true, value: null });
    const ending = await waitFor(() => {
      const all = cast.messages();
      const after = all.slice(all.findIndex((message) => message.payload?.type === 'LOAD') + 1);
      const order = after.map((message) => `${message.namespace} ${message.payload?.type}`);
      return order.includes(`${CONNECTION} CLOSE`) ? order : null;
    }, { what: 'CLOSE on the device' });
    const at = (what) => ending.indexOf(what);
    assert.ok(at(`${MEDIA} STOP`) >= 0 && at(`${MEDIA} STOP`) < at(`${RECEIVER} STOP`)
      && at(`${RECEIVER} STOP`) < at(`${CONNECTION} CLOSE`), ending.join('\n'));
    await waitFor(async () => (await events(app))
      .some((event) => event.name === 'cast-status' && !event.payload.connected), { what: 'a disconnected "cast-status"' });

    assert.deepEqual(await app.execute(commandOutcome, 'cast_stop_discovery', {}), { ok: true, value: null });
    assert.deepEqual(await app.execute(commandOutcome, 'cast_get_devices', {}), { ok: true, value: [] });
  } finally {
    if (app) await app.close();
    await cast.stop();
  }
});
