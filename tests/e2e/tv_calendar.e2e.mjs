// End to end: the TV calendar view of the real program against a loopback
// TVmaze. A new user searches "kitchen", tracks the show and finds it under My
// Shows with its next episode; the show's details set its channel and switch
// auto-add on, which writes the episodes' watchlist rows into kemra.db; the
// month lists the episodes and one opens its dialog; Upcoming lists the day's
// schedule without the news; a watchlist row due now raises "Program Starting"
// and Switch Now plays its channel.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { callFromPage as call, keepScreenshot, postFromPage as post, startKemra, waitForLibrarySchema, withSettingsFile } from './harness.mjs';
import { SHOW_ID, episodesOf, startTvmazeServer } from '../fakes/tvmaze_server.mjs';
import { startMediaServer } from '../fakes/media_server.mjs';

const binary = process.env.KEMRA_BINARY;
const CHANNEL_ID = 'e2e-src_1';

// Sets a form field the way typing does, so the page's controlled inputs see it.
function typeInto(selector, value) {
  const field = document.querySelector(selector);
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(field, value);
  field.dispatchEvent(new Event('input', { bubbles: true }));
  return Promise.resolve(true);
}

// Clicks the first element under `selector` whose text starts with `text`.
function clickText(selector, text) {
  const found = [...document.querySelectorAll(selector)].find((element) => element.textContent.trim().startsWith(text));
  found?.click();
  return Promise.resolve(Boolean(found));
}

test('the TV calendar: track a show, its details and auto-add, the month, the day schedule and a reminder toast', { timeout: 240_000 }, async () => {
  assert.ok(binary, 'KEMRA_BINARY must name the kemra executable');
  const media = await startMediaServer({ clips: ['news'], seconds: 120 });
  const tvmaze = await startTvmazeServer();
  const app = await startKemra({
    binary,
    endpoints: { tvmaze: tvmaze.url },
    prepare: withSettingsFile({
      settings: { epgRefreshHours: 0, vodRefreshHours: 0 },
      sources: [{ id: 'e2e-src', name: 'Loopback TV', type: 'm3u', url: media.url, enabled: true }],
    }),
  });
  const sql = (operation, query, values = []) => app.execute(`async () => {
    const post = ${post.toString()};
    return post('plugin:sql|${operation}', { db: 'sqlite:kemra.db', query: ${JSON.stringify(query)}, values: ${JSON.stringify(values)} });
  }`);
  const inPage = (fn, ...args) => app.execute(`async () => (${fn.toString()})(...${JSON.stringify(args)})`);
  const present = (selector) => app.execute(`async () => Boolean(document.querySelector(${JSON.stringify(selector)}))`);
  const texts = (selector) => app.execute(`async () => [...document.querySelectorAll(${JSON.stringify(selector)})].map((e) => e.textContent.trim())`);
  const keep = async (name) => {
    await app.execute(async () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve(true)))));
    console.log(`${name} kept at ${keepScreenshot(name, await app.screenshot())}`);
  };
  const showView = (name) => app.execute(`async () => { window.__kemraAutomation.appRoot.showView(${JSON.stringify(name)}); return true; }`);
  const openTab = async (key, content) => {
    await app.click(`.tvcp-topbar .tvcp-tab[data-key="${key}"]`);
    await app.waitFor(() => present(content), { what: `the ${key} tab` });
  };
  try {
    await waitForLibrarySchema(app, { appRoot: true });
    await app.waitFor(async () => !(await call(app, 'get_tracked_shows', {})).error, { what: 'the DVR state', timeoutMs: 30_000 });
    await sql('execute', 'INSERT INTO categories (category_id, source_id, category_name, display_order, enabled) VALUES ($1, $2, $3, 0, 1)',
      ['e2e-cat', 'e2e-src', 'Loopback']);
    await sql('execute', 'INSERT INTO channels (stream_id, source_id, category_ids, name, channel_num, enabled, direct_url) VALUES ($1, $2, $3, $4, 1, 1, $5)',
      [CHANNEL_ID, 'e2e-src', '["e2e-cat"]', 'Loopback One', media.clipUrl('news')]);
    await sql('execute', 'INSERT OR IGNORE INTO channel_categories (stream_id, source_id, category_id) VALUES ($1, $2, $3)', [CHANNEL_ID, 'e2e-src', 'e2e-cat']);
    await sql('execute', 'INSERT OR IGNORE INTO sourcesMeta (source_id) VALUES ($1)', ['e2e-src']);

    // The Calendar view opens on the month.
    await app.waitFor(() => present('.app .title-bar.visible'), { what: 'the title bar' });
    await showView('calendar');
    await app.waitFor(() => present('.tvcp-topbar .tvcp-tab.active[data-key="calendar"]'), { what: 'the calendar view', timeoutMs: 30_000 });
    assert.deepEqual(await texts('.tvcp-topbar .tvcp-tab'), ['Search Shows', 'Calendar', 'Upcoming Shows', 'My Shows', 'Settings']);

    // Search and track: My Shows opens with the show and its next episode.
    await openTab('search', '.tvcp-search-form');
    await inPage(typeInto, '.tvcp-search-form input', 'kitchen');
    await app.click('.tvcp-search-form button[type="submit"]');
    await app.waitFor(async () => (await texts('.tvcp-result-card .tvcp-card-title')).join() === 'Kitchen Nights', { what: 'the search hit' });
    await app.click('.tvcp-result-card .tvcp-track');
    await app.waitFor(() => present('.tvcp-tab.active[data-key="myshows"]'), { what: 'My Shows after Track Show', timeoutMs: 30_000 });
    const now = Date.now();
    const next = episodesOf().find((episode) => episode.airstamp && Date.parse(episode.airstamp) > now);
    await app.waitFor(async () => (await texts('.tvcp-show-card .tvcp-next-name')).some((name) => name.startsWith(next.name)), {
      what: 'the next episode under My Shows', timeoutMs: 30_000,
    });
    assert.deepEqual(await texts('.tvcp-show-card .tvcp-card-title'), ['Kitchen Nights']);
    assert.deepEqual(await texts('.tvcp-tab[data-key="myshows"] .tvcp-tab-badge'), ['1']);
    await keep('tv-calendar-my-shows.png');

    // Details: Set Channel, then auto-add, which hands the upcoming episodes to the watchlist.
    await app.click('.tvcp-show-card .tvcp-card-main');
    await app.waitFor(() => present('.sdm-dialog .sdm-hero h2'), { what: 'the show details', timeoutMs: 30_000 });
    await keep('tv-calendar-show-details.png');
    // Tracked from the search, the show names its network as its channel; the button offers to change it.
    assert.ok(await inPage(clickText, '.sdm-actions button', 'Change Channel'), 'the channel button');
    await app.waitFor(() => present('.scp-dialog .scp-search'), { what: 'the channel picker' });
    await inPage(typeInto, '.scp-dialog .scp-search', 'Loopback One');
    await app.waitFor(() => present('.scp-dialog .scp-channel'), { what: 'the channel found', timeoutMs: 30_000 });
    await app.click('.scp-dialog .scp-channel');
    await app.click('.scp-dialog .scp-foot .btn-primary');
    await app.waitFor(async () => (await call(app, 'get_tracked_shows', {})).answer?.[0]?.channel_id === CHANNEL_ID, { what: 'the show\'s channel stored' });
    await app.click('.sdm-auto-add input');
    await app.waitFor(() => present('.snm-dialog .snm-foot .btn-primary:not([disabled])'), { what: 'the auto-add options', timeoutMs: 30_000 });
    await app.click('.snm-dialog .snm-foot .btn-primary');
    const rows = await app.waitFor(async () => {
      const found = await sql('select', "SELECT program_id, channel_id, channel_name FROM watchlist WHERE program_id LIKE 'tvmaze_%' ORDER BY start_time");
      return found.length > 0 ? found : null;
    }, { what: 'the auto-added watchlist rows', timeoutMs: 30_000 });
    assert.ok(rows.every((row) => row.channel_id === CHANNEL_ID && row.channel_name === 'Loopback One'), JSON.stringify(rows));
    assert.ok(rows.some((row) => row.program_id.startsWith(`tvmaze_${SHOW_ID}_${next.id}_`)), JSON.stringify(rows));
    await app.click('.sdm-dialog .sdm-close');
    await app.waitFor(async () => !(await present('.sdm-dialog')), { what: 'the details closed' });

    // The month lists the show's episodes; one opens its dialog.
    await openTab('calendar', '.tvcp-grid');
    const today = new Date();
    const todayKey = `${today.getFullYear()}-${String(today.getMonth() + 1).padStart(2, '0')}-${String(today.getDate()).padStart(2, '0')}`;
    assert.equal(await app.execute(`async () => document.querySelector('.tvcp-cell.today')?.dataset.date ?? null`), todayKey);
    await app.waitFor(async () => (await texts('.tvcp-cell-episode .tvcp-cell-show')).includes('Kitchen Nights'), { what: 'the episodes on the month' });
    await keep('tv-calendar-month.png');
    await app.click('.tvcp-cell-episode');
    await app.waitFor(() => present('.tvcp-episode-dialog .tvcp-episode-body h2'), { what: 'the episode dialog', timeoutMs: 30_000 });
    assert.deepEqual(await texts('.tvcp-episode-dialog .tvcp-watch'), ['Watch on Loopback One']);
    await app.click('.tvcp-episode-dialog .tvcp-dialog-close');
    await app.waitFor(async () => !(await present('.tvcp-episode-dialog')), { what: 'the episode dialog closed' });

    // Upcoming: today's schedule, without the news and the Spanish show.
    await openTab('upcoming', '.tvcp-schedule-card');
    assert.deepEqual(await texts('.tvcp-schedule-card .tvcp-card-title'), ['Stream Street', 'Quiet Hours']);
    assert.ok(tvmaze.targets.includes(`/schedule?date=${todayKey}`), JSON.stringify(tvmaze.targets));
    await keep('tv-calendar-upcoming.png');

    // A watchlist row due now: the monitor's toast, and Switch Now plays its channel.
    const start = Date.now() + 60_000;
    await sql('execute', `INSERT INTO watchlist (program_id, channel_id, channel_name, program_title, description, start_time, end_time, source_id,
      added_at, reminder_enabled, reminder_minutes, autoswitch_enabled, autoswitch_seconds_before, reminder_shown, autoswitch_triggered)
      VALUES ($1, $2, $3, $4, NULL, $5, $6, $7, $8, 1, 5, 0, 0, 0, 0)`,
    ['e2e_due', CHANNEL_ID, 'Loopback One', 'E2E Morning Show', start, start + 3_600_000, 'e2e-src', Date.now()]);
    await app.waitFor(async () => (await texts('.watchlist-notification-program')).includes('E2E Morning Show'), {
      what: 'the "Program Starting" toast', timeoutMs: 30_000,
    });
    assert.deepEqual(await texts('.watchlist-notification-title'), ['Program Starting']);
    await keep('tv-calendar-toast.png');
    await app.click('.watchlist-notification-btn.switch');
    await app.waitFor(async () => (await app.execute(async () => window.__kemraAutomation.appRoot.state()))?.currentChannel === CHANNEL_ID, {
      what: 'the channel playing after Switch Now', timeoutMs: 30_000,
    });
  } finally {
    await app.close();
    await tvmaze.close();
    await media.close();
  }
});
