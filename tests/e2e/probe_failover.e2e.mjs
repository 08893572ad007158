// End to end: failover groups and the stream probe in the real program, on a
// seeded library whose channels stream from the loopback probe fake. The
// guide's "Failover Group" tool opens the group list; Smart Auto-Group
// proposes the channels that share a name across the two sources, one
// proposal is accepted and its group manager lists the pair. The group's
// primary plays, its stream ends at the fake, and the player moves on to the
// backup. Then the guide's "Stream Probe" tool probes the first source's
// category (two live channels, a missing one and a DRM playlist): the
// manager shows each row, the health score and stores the live channels'
// badges; the dead channel is disabled and a CSV report is saved through the
// save dialog, answered ahead.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  callFromPage, keepScreenshot, playerProperty, postFromPage as post, startKemra, waitForLibrarySchema, withSettingsFile,
} from './harness.mjs';
import { startProbeStreams } from '../fakes/probe_streams.mjs';
import { clickTextHolding as clickText, waitForKeyboard } from './pageSteps.mjs';

const binary = process.env.KEMRA_BINARY;

// [stream id, source, category, name, number, url of the fake] for each channel.
const channelRows = (streams) => [
  ['a_1', 'src-a', 'a-mix', 'US| Loopback News HD', 1, streams.liveUrl('a-news')],
  ['a_2', 'src-a', 'a-mix', 'Harbour Weather', 2, streams.liveUrl('a-weather')],
  ['a_3', 'src-a', 'a-mix', 'Gone Channel', 3, streams.statusUrl(404, 'gone')],
  ['a_4', 'src-a', 'a-mix', 'Locked Movies', 4, streams.drmUrl('locked')],
  ['b_1', 'src-b', 'b-news', 'US: Loopback News FHD', 1, streams.liveUrl('b-news')],
  ['b_2', 'src-b', 'b-news', 'Harbour Weather HD', 2, streams.liveUrl('b-weather')],
];

// Clicks the first `selector` match holding `text` inside the first `container` match holding `containerText`.
function clickWithin(container, containerText, selector, text) {
  const root = [...document.querySelectorAll(container)].find((node) => node.textContent.includes(containerText));
  const found = root && [...root.querySelectorAll(selector)].find((node) => node.textContent.includes(text));
  found?.click();
  return Promise.resolve(Boolean(found));
}

// Sets a range input the way dragging it does, so the page's controlled input sees it.
function slideTo(selector, value) {
  const field = document.querySelector(selector);
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(field, String(value));
  field.dispatchEvent(new Event('input', { bubbles: true }));
  return Promise.resolve(true);
}

// The health score the manager's formula gives two live 1080p 25 fps channels of four at this average latency.
function expectedScore(latencyMs) {
  const ping = Math.min(10, Math.max(0, Math.round(((1200 - latencyMs) / 110) * 10) / 10));
  return Math.round((5 * 0.5 + 6.3 * 0.3 + ping * 0.2) * 10) / 10;
}

test('smart grouping proposes a pair, its group fails over when the primary ends, and a category is probed', { timeout: 300_000 }, async () => {
  assert.ok(binary, 'KEMRA_BINARY must name the kemra executable');
  const streams = await startProbeStreams();
  const app = await startKemra({
    binary,
    prepare: withSettingsFile({
      // A short watchdog notices the ended stream quickly; the controls stay up to be read.
      settings: { epgRefreshHours: 0, vodRefreshHours: 0, mpvParams: '--ao=null', streamWatchdogSeconds: 6, overlayAutohideTimer: 120 },
      sources: [
        { id: 'src-a', name: 'Loopback Prime', type: 'm3u', url: `${streams.url}/status/404/a.m3u`, enabled: true },
        { id: 'src-b', name: 'Loopback Reserve', type: 'm3u', url: `${streams.url}/status/404/b.m3u`, enabled: true },
      ],
    }),
  });
  const sql = (operation, query, values = []) => app.execute(`async () => {
    const post = ${post.toString()};
    return post('plugin:sql|${operation}', { db: 'sqlite:kemra.db', query: ${JSON.stringify(query)}, values: ${JSON.stringify(values)} });
  }`);
  const inPage = (fn, ...args) => app.execute(`async () => (${fn.toString()})(...${JSON.stringify(args)})`);
  const present = (selector) => app.execute(`async () => Boolean(document.querySelector(${JSON.stringify(selector)}))`);
  const texts = (selector) => app.execute(`async () => [...document.querySelectorAll(${JSON.stringify(selector)})].map((e) => e.textContent.trim())`);
  const shown = (selector, what, timeoutMs = 30_000) => app.waitFor(() => present(selector), { what, timeoutMs });
  const keep = async (name) => {
    await app.execute(async () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve(true)))));
    console.log(`${name} kept at ${keepScreenshot(name, await app.screenshot())}`);
  };
  const channels = channelRows(streams);
  const urlOf = Object.fromEntries(channels.map(([id, , , , , url]) => [id, url]));
  try {
    await waitForLibrarySchema(app, { appRoot: true });
    for (const [id, source, name] of [['a-mix', 'src-a', 'Mixed'], ['b-news', 'src-b', 'News']]) {
      await sql('execute', 'INSERT INTO categories (category_id, source_id, category_name, display_order, enabled) VALUES ($1, $2, $3, 0, 1)',
        [id, source, name]);
      await sql('execute', 'INSERT OR IGNORE INTO sourcesMeta (source_id) VALUES ($1)', [source]);
    }
    for (const [id, source, category, name, number, url] of channels) {
      await sql('execute', 'INSERT INTO channels (stream_id, source_id, category_ids, name, channel_num, enabled, direct_url) VALUES ($1, $2, $3, $4, $5, 1, $6)',
        [id, source, JSON.stringify([category]), name, number, url]);
      await sql('execute', 'INSERT OR IGNORE INTO channel_categories (stream_id, source_id, category_id) VALUES ($1, $2, $3)', [id, source, category]);
    }

    // The guide on the first source's category: its "Failover Group" tool opens the (empty) group list.
    await waitForKeyboard(app);
    await app.pressKey('g');
    await shown('.category-strip.visible [data-row-key="src-a"] .category-source-header', 'the category strip');
    await app.click('.category-strip [data-row-key="src-a"] .category-source-header');
    await shown('.category-strip [data-row-key="src-a:a-mix"]', 'the category row');
    await app.click('.category-strip [data-row-key="src-a:a-mix"] .category-item');
    await app.waitFor(() => inPage(clickText, '.guide-header-tools button', 'Failover Group'), { what: 'the Failover Group tool' });
    await shown('.fo-group-list', 'the group list');
    await app.waitFor(async () => (await texts('.fo-group-list .fo-note')).includes('No failover groups yet. Create one to get started.'),
      { what: 'the empty group list' });

    // Smart Auto-Group: the two names each source shares become two proposals, best quality first.
    assert.ok(await inPage(clickText, '.fo-group-list .fo-actions button', 'Smart Auto-Group'), 'the Smart Auto-Group button');
    await shown('.sgw-modal', 'the wizard');
    assert.ok(await inPage(clickText, '.sgw-footer button', 'Run Smart Scan'), 'the scan button');
    await shown('.sgw-group-card', 'the proposals');
    const proposals = await app.execute(async () => [...document.querySelectorAll('.sgw-group-card')].map((card) => ({
      name: card.querySelector('h5').textContent,
      members: [...card.querySelectorAll('.sgw-member')].map((row) => [
        row.querySelector('.sgw-badge').textContent, row.querySelector('.sgw-member-name').textContent,
        row.querySelector('.sgw-member-source').textContent,
      ]),
    })));
    assert.deepEqual(proposals, [
      { name: 'Harbour Weather', members: [['Primary', 'Harbour Weather HD', 'Loopback Reserve'], ['Backup 1', 'Harbour Weather', 'Loopback Prime']] },
      { name: 'Loopback News', members: [['Primary', 'US: Loopback News FHD', 'Loopback Reserve'], ['Backup 1', 'US| Loopback News HD', 'Loopback Prime']] },
    ]);
    assert.deepEqual(await texts('.sgw-summary p'), ['Found 2 Proposed Groups (4 Streams) and 0 Existing Group Additions']);
    await keep('probe-failover-wizard-proposals.png');

    // Accept only the news pair: one group of two, the FHD stream its primary.
    assert.ok(await inPage(clickWithin, '.sgw-group-card', 'Loopback News', '.sgw-button', 'Accept Group'), 'Accept Group');
    await app.waitFor(async () => (await texts('.sgw-group-card.is-created h5')).join() === 'Loopback News', { what: 'the accepted proposal' });
    const stored = await sql('select', 'SELECT g.name, m.stream_id, m.priority FROM failover_groups g JOIN failover_group_members m ON m.group_id = g.group_id ORDER BY m.priority');
    assert.deepEqual(stored, [
      { name: 'Loopback News', stream_id: 'b_1', priority: 0 },
      { name: 'Loopback News', stream_id: 'a_1', priority: 1 },
    ]);
    assert.ok(await inPage(clickText, '.sgw-footer button', 'Done'), 'the wizard Done button');
    await app.waitFor(async () => !(await present('.sgw-modal')), { what: 'the wizard closed' });
    await app.waitFor(async () => (await texts('.fo-group-list .fo-group-name')).join() === 'Loopback News', { what: 'the new group listed' });
    assert.deepEqual(await texts('.fo-group-list .fo-count-badge'), ['2 streams']);

    // Its manager: the pair in order, primary first.
    assert.ok(await inPage(clickText, '.fo-group-list .fo-group button', 'Manage Channels'), 'Manage Channels');
    await shown('.fo-manager .fo-member', 'the group manager');
    assert.deepEqual(await texts('.fo-manager .fo-member .fo-name'), ['US: Loopback News FHD', 'US| Loopback News HD']);
    assert.deepEqual(await texts('.fo-manager .fo-member .fo-pill'), ['Primary', 'Backup 1']);
    await keep('probe-failover-group-manager.png');
    await app.click('.fo-manager .dialog-close');
    await app.click('.fo-group-list .dialog-close');
    await app.waitFor(async () => !(await present('.fo-group-list')), { what: 'the group list closed' });

    // The primary plays; the control bar's overlay names the group of two.
    assert.equal(await app.execute(async () => window.__kemraAutomation.appRoot.playChannel('b_1').then(() => 'asked')), 'asked');
    const property = (name) => playerProperty(app, name);
    const playingFrom = async (url) => (await property('path')) === url && Number(await property('time-pos')) > 0.5;
    await app.waitFor(() => playingFrom(urlOf.b_1), { what: 'the primary playing', timeoutMs: 30_000 });
    await app.execute(async () => window.__kemraAutomation.appRoot.showView('none'));
    await app.waitFor(async () => {
      await app.execute(async () => window.dispatchEvent(new CustomEvent('kemra:spatial-activity')));
      return (await texts('.control-bar .fo-widget .fo-count')).join() === '2';
    }, { what: "the control bar's failover overlay", timeoutMs: 30_000 });

    // The primary's stream ends at the fake: the backup plays.
    streams.end('b-news');
    await app.waitFor(async () => (await property('path')) === urlOf.a_1, { what: 'the player failing over to the backup', timeoutMs: 60_000 });
    await app.waitFor(() => playingFrom(urlOf.a_1), { what: 'the backup playing', timeoutMs: 30_000 });
    assert.equal((await app.execute(async () => window.__kemraAutomation.appRoot.state())).currentChannel, 'a_1');

    // The guide's Stream Probe tool on the first source's category: four targets, probed four at a time.
    await app.execute(async () => window.__kemraAutomation.appRoot.showView('guide'));
    await app.waitFor(() => inPage(clickText, '.guide-header-tools button', 'Stream Probe'), { what: 'the Stream Probe tool' });
    await shown('.probe-manager', 'the probe manager');
    await app.waitFor(async () => (await texts('.probe-controls .probe-badge')).join() === '4 Channels', { what: 'the four targets' });
    await inPage(slideTo, '.probe-options .probe-slider input', 4);
    assert.ok(await inPage(clickText, '.probe-run-buttons button', 'Start Probe'), 'Start Probe');
    await app.waitFor(async () => (await texts('.probe-progress-head strong')).join() === 'Probe Completed', {
      what: 'the probe run completed', timeoutMs: 120_000,
    });
    const rows = await app.execute(async () => [...document.querySelectorAll('.probe-table-body .probe-row')].map((row) => {
      const cells = [...row.querySelectorAll('[role="cell"]')].map((cell) => cell.textContent.trim());
      return { id: row.dataset.streamId, status: cells[0], quality: cells[2], fps: cells[3], video: cells[4], latency: cells[8], diagnostic: cells[9] };
    }).sort((a, b) => a.id.localeCompare(b.id)));
    assert.deepEqual(rows.map(({ id, status, quality, fps, video, diagnostic }) => [id, status, quality, fps, video, diagnostic]), [
      ['a_1', 'Alive', '1080p', '25 fps', 'H264', 'OK'],
      ['a_2', 'Alive', '1080p', '25 fps', 'H264', 'OK'],
      ['a_3', 'Dead', '-', '-', '-', 'HTTP Error 404'],
      ['a_4', 'DRM', '-', '-', '-', 'DRM Protected (Widevine)'],
    ]);
    const latencies = rows.slice(0, 2).map((row) => parseFloat(row.latency)).filter(Number.isFinite);
    const latency = latencies.length > 0 ? latencies.reduce((sum, value) => sum + value, 0) / latencies.length : 1200;
    assert.deepEqual(await texts('.probe-score-ring strong'), [String(expectedScore(latency))]);
    // The live channels' badges are in the library; the dead and DRM ones get none.
    const badges = await app.waitFor(async () => {
      const found = await sql('select', "SELECT stream_id, source_id, resolution_width, resolution_height, quality_label, fps FROM channelMetadata WHERE stream_id LIKE 'a%' ORDER BY stream_id");
      return found.length === 2 ? found : null;
    }, { what: 'the two badges stored' });
    assert.deepEqual(badges, ['a_1', 'a_2'].map((id) => ({
      stream_id: id, source_id: 'src-a', resolution_width: 1920, resolution_height: 1080, quality_label: '1080p', fps: 25,
    })));
    await keep('probe-failover-probe-results.png');

    // Disable the dead channel: only it leaves the guide's enabled channels.
    assert.ok(await inPage(clickText, '.probe-footer button', 'Disable Dead Channels (1)'), 'Disable Dead Channels');
    await shown('.probe-dialog.is-confirm', 'the disable question');
    await app.click('.probe-dialog .confirm-buttons .btn-danger');
    await app.waitFor(async () => (await texts('.probe-dialog.is-success .confirm-message')).join() === 'Successfully disabled 1 dead channels.',
      { what: 'the disabled message' });
    await app.click('.probe-dialog .confirm-buttons .btn-primary');
    assert.deepEqual(await sql('select', "SELECT stream_id, enabled FROM channels WHERE source_id = 'src-a' ORDER BY stream_id"),
      [['a_1', 1], ['a_2', 1], ['a_3', 0], ['a_4', 1]].map(([stream_id, enabled]) => ({ stream_id, enabled })));

    // Export a CSV report into the file the save dialog is answered with.
    const reportPath = join(app.home, 'Reports', 'health.csv');
    mkdirSync(join(app.home, 'Reports'), { recursive: true });
    assert.ok(await inPage(clickText, '.probe-footer button', 'Export Report...'), 'Export Report');
    await shown('.probe-dialog .probe-dialog-choice', 'the report formats');
    assert.deepEqual(await callFromPage(app, 'e2e_set_next_dialog_answer', { paths: [reportPath] }), { answer: null });
    assert.ok(await inPage(clickText, '.probe-dialog .probe-dialog-choice', 'CSV Spreadsheet (.csv)'), 'the CSV choice');
    await app.waitFor(async () => (await texts('.probe-dialog.is-success .confirm-message')).join() === `Saved CSV report to: ${reportPath}`,
      { what: 'the saved report message' });
    const [header, ...lines] = readFileSync(reportPath, 'utf8').trim().split('\n');
    assert.match(header, /^Name,Status,Resolution,FPS,/);
    assert.deepEqual(lines.map((line) => line.split(',').slice(0, 3)).sort(), [
      ['"Gone Channel"', 'dead', ''],
      ['"Harbour Weather"', 'alive', '1080p'],
      ['"Locked Movies"', 'drm', ''],
      ['"US| Loopback News HD"', 'alive', '1080p'],
    ]);
  } finally {
    await app.close();
    await streams.close();
  }
});
