// End to end: the DVR dashboard in the real program, the recorder's FFmpeg
// recording a live stream served on loopback. A schedule that starts now shows
// under "Currently Recording" with its elapsed time growing; Stop asks first
// and ends it; the recording then lists in the Recordings tab with its
// thumbnail, is renamed and removed from the list with its file kept; the
// Settings tab stores a padding and a valid output argument and refuses one
// the recorder sets itself.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, statSync } from 'node:fs';
import { callFromPage as call, keepScreenshot, sqlInPage, startKemra, waitForLibrarySchema, withSettingsFile } from './harness.mjs';
import { startMediaServer } from '../fakes/media_server.mjs';

const binary = process.env.KEMRA_BINARY;

// The thumbnail is taken 5 s into the file, so the recording runs past that first.
const RECORDED_SECONDS = 8;
const TITLE = 'E2E Evening News';
const RENAMED = 'E2E Evening News (kept)';
const VALID_OUTPUT = '-bsf:a aac_adtstoasc';

// Sets a form field the way typing does, so the page's controlled inputs see it.
function typeInto(selector, value) {
  const field = document.querySelector(selector);
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(field, value);
  field.dispatchEvent(new Event('input', { bubbles: true }));
  return Promise.resolve(true);
}

// "1:05" or "1:02:05" as seconds.
const elapsedSeconds = (text) => text.split(':').reduce((sum, part) => sum * 60 + Number(part), 0);

test('the DVR dashboard: a running recording, its stop, the recordings and the DVR settings', { timeout: 280_000 }, async () => {
  assert.ok(binary, 'KEMRA_BINARY must name the kemra executable');
  const media = await startMediaServer({ clips: ['live'], seconds: 120 });
  const app = await startKemra({
    binary,
    prepare: withSettingsFile({ settings: { epgRefreshHours: 0, vodRefreshHours: 0 }, sources: [] }),
  });
  const select = async (query, values = []) => (await app.execute(sqlInPage([['select', query, values]])))[0];
  const inPage = (fn, ...args) => app.execute(`async () => (${fn.toString()})(...${JSON.stringify(args)})`);
  const present = (selector) => app.execute(`async () => Boolean(document.querySelector(${JSON.stringify(selector)}))`);
  const texts = (selector) => app.execute(`async () => [...document.querySelectorAll(${JSON.stringify(selector)})].map((e) => e.textContent.trim())`);
  // Kept once the view's entrance has played (endless animations, the pulsing dot, may go on).
  const keep = async (name) => {
    await app.waitFor(() => app.execute(async () => document.getAnimations()
      .every((animation) => animation.effect?.getTiming().iterations === Infinity)), { what: `the screen settled for ${name}` });
    await app.execute(async () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve(true)))));
    console.log(`${name} kept at ${keepScreenshot(name, await app.screenshot())}`);
  };
  const showView = (name) => app.execute(`async () => { window.__kemraAutomation.appRoot.showView(${JSON.stringify(name)}); return true; }`);
  const openTab = async (tab, content) => {
    await app.click(`.dvr-top-bar .dvr-tab[data-tab="${tab}"]`);
    await app.waitFor(() => present(content), { what: `the ${tab} tab` });
  };
  const setting = async (key) => (await select('SELECT value FROM dvr_settings WHERE key = ?', [key]))[0]?.value ?? null;
  try {
    await waitForLibrarySchema(app, { appRoot: true });
    await app.waitFor(async () => !(await call(app, 'get_active_recordings', {})).error, { what: 'the DVR state', timeoutMs: 30_000 });

    await showView('dvr');
    await app.waitFor(async () => (await texts('.dvr-empty h3')).includes('No scheduled recordings'), {
      what: 'the empty Scheduled tab', timeoutMs: 30_000,
    });

    // A schedule that starts now and runs until stopped, made as the guide and the player make theirs.
    const id = await app.execute(async (request) => {
      const { libraryAccess } = await window.__kemraAutomation.library();
      return libraryAccess.scheduleRecording(request);
    }, {
      source_id: 'm3u_e2e', channel_id: 'e2e-live', channel_name: 'E2E Live', program_title: TITLE,
      scheduled_start: Math.floor(Date.now() / 1000), scheduled_end: 0, start_padding_sec: 0, end_padding_sec: 0,
      stream_url: media.liveUrl('live'),
    });
    assert.equal(typeof id, 'number');

    const card = `.dvr-card.is-recording[data-schedule-id="${id}"]`;
    await app.waitFor(async () => (await texts('.dvr-section-title')).join() === 'Currently Recording' && (await present(`${card} .dvr-progress`)), {
      what: 'the running recording under "Currently Recording"', timeoutMs: 30_000,
    });
    assert.deepEqual(await texts(`${card} .dvr-card-title`), [TITLE]);
    assert.deepEqual(await texts(`${card} .dvr-badge`), ['REC']);
    assert.deepEqual(await texts('.dvr-top-bar .dvr-active-count'), ['1 active']);
    // The elapsed time, read twice: it grows while the recorder runs.
    const elapsed = async () => {
      const [text = ''] = await texts(`${card} .dvr-progress-time`);
      const [done, total] = text.split(' / ');
      assert.equal(total, 'Until stopped', text);
      return elapsedSeconds(done);
    };
    let first = 0;
    await app.waitFor(async () => (first = await elapsed()) >= 1, { what: 'an elapsed time', timeoutMs: 30_000 });
    await app.waitFor(async () => (await elapsed()) > first, { what: 'the elapsed time to grow', timeoutMs: 30_000 });
    await app.waitFor(async () => (await elapsed()) >= RECORDED_SECONDS, { what: `${RECORDED_SECONDS} s recorded`, timeoutMs: 60_000 });
    await keep('dvr-dashboard-scheduled.png');

    // Stop asks first; "Keep" would leave it running, the confirm button ends it.
    await app.click(`${card} .dvr-card-btn[title="Stop recording"]`);
    await app.waitFor(() => present('.confirm-dialog'), { what: 'the stop confirmation' });
    assert.deepEqual(await texts('.confirm-dialog h2, .confirm-dialog .confirm-message, .confirm-dialog button'),
      ['Cancel Recording', 'Are you sure you want to cancel this recording?', 'Keep', 'Cancel Recording']);
    await app.click('.confirm-dialog .btn-primary');
    await app.waitFor(async () => (await texts('.dvr-empty h3')).includes('No scheduled recordings'), {
      what: 'the Scheduled tab without the recording', timeoutMs: 30_000,
    });
    const [schedule] = await select('SELECT status FROM dvr_schedules WHERE id = ?', [id]);
    assert.equal(schedule.status, 'canceled');

    // The recorder takes the thumbnail after the recording ends; the dashboard opened afresh reads it.
    const recordingRow = async () => (await select('SELECT * FROM dvr_recordings WHERE schedule_id = ?', [id]))[0];
    const row = await app.waitFor(async () => {
      const found = await recordingRow();
      return found?.status === 'partial' && found.thumbnail_path ? found : null;
    }, { what: 'the partial recording with its thumbnail', timeoutMs: 60_000 });
    assert.ok(existsSync(row.file_path) && statSync(row.file_path).size > 0, 'the recording file holds what was recorded');
    await showView('none');
    await app.waitFor(async () => !(await present('.dvr-dashboard')), { what: 'the dashboard closed' });
    await showView('dvr');
    await app.waitFor(() => present('.dvr-top-bar'), { what: 'the dashboard again' });
    await openTab('recordings', '.recording-card');
    assert.deepEqual(await texts('.recording-card .recording-title'), [TITLE]);
    assert.deepEqual(await texts('.recording-card .recording-badge'), ['Partial']);
    assert.deepEqual(await texts('.recording-card .recording-stop-reason'), ['Stopped by user']);
    await app.waitFor(() => app.execute(async () => {
      const image = document.querySelector('.recording-card .recording-thumb img');
      return Boolean(image?.complete && image.naturalWidth > 0);
    }), { what: 'the thumbnail image loaded', timeoutMs: 30_000 });
    await keep('dvr-dashboard-recordings.png');

    // Rename writes the row's title.
    await app.click('.recording-card .recording-action[title="Rename Recording"]');
    await app.waitFor(() => present('#name-dialog-input'), { what: 'the rename prompt' });
    assert.equal(await app.execute(async () => document.querySelector('#name-dialog-input').value), TITLE);
    await inPage(typeInto, '#name-dialog-input', '');
    await app.type('#name-dialog-input', RENAMED);
    await app.click('.confirm-dialog .btn-primary');
    await app.waitFor(async () => (await recordingRow())?.program_title === RENAMED, { what: 'the stored new title' });
    await app.waitFor(async () => (await texts('.recording-card .recording-title')).join() === RENAMED, { what: 'the card renamed' });

    // "Remove from list" drops the row and keeps the file.
    await app.click('.recording-card .recording-action[title="Delete"]');
    await app.waitFor(() => present('.choice-dialog'), { what: 'the delete choice' });
    assert.deepEqual(await texts('.choice-dialog button'), ['Delete from drive', 'Remove from list', 'Cancel']);
    await app.click('.choice-dialog .btn-primary');
    await app.waitFor(async () => (await recordingRow()) === undefined, { what: 'the row removed' });
    await app.waitFor(async () => (await texts('.recordings-empty-title')).join() === 'No recordings found', { what: 'the empty Recordings tab' });
    assert.ok(existsSync(row.file_path), 'the file stays on disk');

    // Settings: a padding and a valid output argument are stored; "-y" is refused.
    await openTab('settings', '.dvr-settings #dvr-start-padding');
    assert.equal(await setting('default_start_padding_sec'), null);
    // A click at the slider's right end: the largest start padding.
    const half = await app.execute(async () => document.querySelector('#dvr-start-padding').getBoundingClientRect().width / 2);
    await app.clickAt('#dvr-start-padding', half - 2);
    await app.waitFor(async () => (await setting('default_start_padding_sec')) === '300', { what: 'the stored start padding' });
    assert.equal(await app.execute(async () => document.querySelector('#dvr-start-padding').closest('.slider-row').querySelector('output').textContent),
      '5 mins');

    const warnings = () => app.execute(async () => [...document.querySelector('#dvr-output-args').closest('.theme-field')
      .querySelectorAll('.dvr-settings-warning')].map((node) => node.textContent));
    await app.click('#dvr-output-args');
    await app.type('#dvr-output-args', VALID_OUTPUT);
    assert.deepEqual(await warnings(), []);
    await app.click('#dvr-input-args');
    await app.waitFor(async () => (await setting('extra_output_args')) === VALID_OUTPUT, { what: 'the stored output arguments' });

    await inPage(typeInto, '#dvr-output-args', '');
    await app.type('#dvr-output-args', '-y');
    await app.waitFor(async () => (await warnings()).join() === '⚠️ "-y" is set by the app and cannot be changed here.', {
      what: 'the warning about -y',
    });
    // Leaving the field saves nothing; a valid input argument saved after it shows the leave was handled.
    await app.type('#dvr-input-args', '-probesize 10M');
    await app.click('#dvr-output-args');
    await app.waitFor(async () => (await setting('extra_input_args')) === '-probesize 10M', { what: 'the stored input arguments' });
    assert.equal(await setting('extra_output_args'), VALID_OUTPUT);
    assert.equal(await app.execute(async () => document.querySelector('#dvr-output-args').value), '-y');
    await app.execute(async () => {
      document.querySelector('#dvr-output-args').closest('.theme-field').scrollIntoView({ block: 'end' });
      return true;
    });
    await keep('dvr-dashboard-settings.png');
  } finally {
    await app.close();
    await media.close();
  }
});
