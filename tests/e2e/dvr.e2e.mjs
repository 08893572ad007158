// End to end: the real program records a live stream served on loopback. The
// page starts the DVR, schedules a recording that starts now and has no end,
// hears it start, sees its byte count grow, cancels it and hears it fail as
// cancelled; the recording row is partial, the schedule canceled and the
// transport-stream file sits in the recordings folder.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, statSync } from 'node:fs';
import { callFromPage, sqlInPage, startKemra, waitForLibrarySchema } from './harness.mjs';
import { startMediaServer } from '../fakes/media_server.mjs';

const binary = process.env.KEMRA_BINARY;

const call = callFromPage;

const select = async (app, query) => (await app.execute(sqlInPage([['select', query, []]])))[0];

// Collects every "dvr:event" payload the page receives in window.__dvrEvents.
const collectDvrEvents = (app) => app.execute(async () => {
  const ipc = window.__KEMRA_IPC__;
  const handler = 938001;
  window.__dvrEvents = [];
  const original = ipc.deliver;
  ipc.deliver = (id, text) => (id === handler ? window.__dvrEvents.push(JSON.parse(text).payload) : original(id, text));
  await window.webkit.messageHandlers.kemra.postMessage(
    JSON.stringify({ cmd: 'plugin:event|listen', args: { event: 'dvr:event', target: { kind: 'Any' }, handler } }));
});
const dvrEvents = (app) => app.execute(async () => window.__dvrEvents);

test('a recording started now grows until the user cancels it', { timeout: 180_000 }, async () => {
  assert.ok(binary, 'KEMRA_BINARY must name the kemra executable');
  const media = await startMediaServer({ clips: ['live'], seconds: 120 });
  const app = await startKemra({ binary });
  try {
    await waitForLibrarySchema(app);
    await app.waitFor(async () => !(await call(app, 'get_active_recordings', {})).error, { what: 'the DVR state' });
    await collectDvrEvents(app);
    assert.deepEqual(await call(app, 'init_dvr', {}), { answer: null });

    const now = Math.floor(Date.now() / 1000);
    const scheduled = await call(app, 'schedule_recording', {
      request: {
        source_id: 'm3u_e2e', channel_id: 'e2e-live', channel_name: 'E2E Live', program_title: 'E2E News',
        scheduled_start: now, scheduled_end: 0, start_padding_sec: 0, end_padding_sec: 0,
        stream_url: media.liveUrl('live'),
      },
    });
    assert.equal(typeof scheduled.answer, 'number', JSON.stringify(scheduled));
    const id = scheduled.answer;

    await app.waitFor(async () => (await dvrEvents(app)).some((e) => e.event_type === 'started' && e.schedule_id === id),
      { what: 'the "started" event', timeoutMs: 30_000 });
    const bytes = async () => {
      const active = (await call(app, 'get_active_recordings', {})).answer ?? [];
      return active.find((r) => r.schedule_id === id)?.progress_bytes ?? 0;
    };
    let first = 0;
    await app.waitFor(async () => (first = await bytes()) > 0, { what: 'the first bytes', timeoutMs: 30_000 });
    await app.waitFor(async () => (await bytes()) > first, { what: 'the byte count to grow', timeoutMs: 30_000 });

    assert.deepEqual(await call(app, 'cancel_recording', { id }), { answer: null });
    await app.waitFor(async () => (await dvrEvents(app)).some((e) => e.event_type === 'failed' && e.schedule_id === id),
      { what: 'the "failed" event', timeoutMs: 30_000 });
    const failed = (await dvrEvents(app)).find((e) => e.event_type === 'failed');
    assert.equal(failed.message, 'Recording cancelled by user');

    const [schedule] = await select(app, `SELECT status FROM dvr_schedules WHERE id = ${id}`);
    assert.equal(schedule.status, 'canceled');
    const [row] = await select(app, `SELECT status, stop_reason, file_path FROM dvr_recordings WHERE schedule_id = ${id}`);
    assert.equal(row.status, 'partial');
    assert.equal(row.stop_reason, 'stopped_by_user');
    assert.ok(row.file_path.startsWith(app.home) && row.file_path.includes('IPTV-Recordings') && row.file_path.endsWith('.ts'),
      row.file_path);
    assert.ok(existsSync(row.file_path) && statSync(row.file_path).size > 0, 'the recording file holds what was recorded');
    assert.deepEqual(await call(app, 'get_active_recordings', {}), { answer: [] });
  } finally {
    await app.close();
    await media.close();
  }
});
