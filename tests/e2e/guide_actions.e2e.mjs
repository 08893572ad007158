// End to end: the guide's programme actions in the real program on a seeded
// library. A right-click on a programme schedules a recording and puts another
// on the watchlist, which the strip's Watchlist entry then lists; the title-bar
// search shows its tabs; the three-column view's "View All Programs" lists the
// channel's days; Track Show tracks a show found on a loopback TVmaze; an EPG
// shift of +1 hour is stored and moves the blocks.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { callFromPage as call, keepScreenshot, postFromPage as post, startKemra, waitForLibrarySchema, withSettingsFile } from './harness.mjs';
import { startMediaServer } from '../fakes/media_server.mjs';
import { SHOW_ID, startTvmazeServer } from '../fakes/tvmaze_server.mjs';
import { NEWS_TITLES, SPORT_TITLES, seedGuide } from './guide_seed.mjs';
import { clickTextHolding as clickText, waitForKeyboard } from './pageSteps.mjs';

const binary = process.env.KEMRA_BINARY;

// Sets a form field the way typing does, so the page's controlled inputs see it.
function typeInto(selector, value) {
  const field = document.querySelector(selector);
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(field, value);
  field.dispatchEvent(new Event('input', { bubbles: true }));
  return Promise.resolve(true);
}

const blockOf = (title) => `.guide-channel-row .program-block[title^="${title}"]`;

test('the programme menu, the search and watchlist views, the whole schedule, Track Show and the EPG shift', { timeout: 300_000 }, async () => {
  assert.ok(binary, 'KEMRA_BINARY must name the kemra executable');
  const media = await startMediaServer({ clips: ['news', 'sport'], seconds: 120 });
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
  const setView = (changes) => app.execute(async (state) => {
    const { useUIStore } = await window.__kemraAutomation.ui();
    useUIStore.setState(state);
    return true;
  }, changes);
  // Opens a programme's menu and picks an entry.
  const pickFromMenu = async (title, entry) => {
    await app.contextClick(blockOf(title));
    await app.waitFor(() => present('.program-context-menu'), { what: `the menu of ${title}` });
    assert.ok(await inPage(clickText, '.program-context-menu .context-menu__item', entry), `the entry ${entry}`);
  };
  const closeMessage = async (what) => {
    await app.waitFor(() => present('.message-dialog'), { what });
    const [message] = await texts('.message-dialog .confirm-message');
    await app.click('.message-dialog .btn-primary');
    await app.waitFor(async () => !(await present('.message-dialog')) && !(await present('.program-context-menu')), {
      what: 'the menu closed with its message',
    });
    return message;
  };
  try {
    await waitForLibrarySchema(app);
    // The running programme starts half an hour ago, so none of the checks meets a programme change.
    const now = Date.now();
    await seedGuide(app, media, now, { firstStart: Math.floor((now - 3.5 * 3_600_000) / 60_000) * 60_000 });
    await sql('execute', 'INSERT INTO categories (category_id, source_id, category_name, display_order, enabled) VALUES ($1, $2, $3, 0, 1)',
      ['e2e-cat', 'e2e-src', 'Loopback']);
    // The start-up back-fill may have linked the channels from their lists already.
    for (const id of ['e2e-src_1', 'e2e-src_2']) {
      await sql('execute', 'INSERT OR IGNORE INTO channel_categories (stream_id, source_id, category_id) VALUES ($1, $2, $3)', [id, 'e2e-src', 'e2e-cat']);
    }
    await sql('execute', 'INSERT OR IGNORE INTO sourcesMeta (source_id) VALUES ($1)', ['e2e-src']);

    await waitForKeyboard(app);
    await app.pressKey('g');
    await app.waitFor(() => app.execute(async () => document.querySelectorAll('.guide-channel-row').length === 2), {
      what: 'two guide rows', timeoutMs: 30_000,
    });
    await app.waitFor(() => present(blockOf('Goals Show')), { what: 'the next hour of programmes', timeoutMs: 30_000 });

    // Schedule the news channel's next programme.
    await pickFromMenu('Market Watch', 'Schedule Recording');
    await app.waitFor(() => present('.schedule-recording-dialog'), { what: 'the schedule dialog' });
    await keep('guide-actions-schedule-dialog.png');
    await app.click('.schedule-recording-dialog .btn-primary');
    assert.match(await closeMessage('the scheduled message'), /Market Watch/);
    const schedules = await sql('select', 'SELECT channel_id, source_id, program_title, scheduled_start, scheduled_end FROM dvr_schedules');
    const market = (await sql('select', 'SELECT start, "end" FROM programs WHERE stream_id = $1 AND title = $2', ['e2e-src_1', 'Market Watch']))[0];
    assert.deepEqual(schedules, [{
      channel_id: 'e2e-src_1', source_id: 'e2e-src', program_title: 'Market Watch',
      scheduled_start: Date.parse(market.start) / 1000, scheduled_end: Date.parse(market.end) / 1000,
    }]);

    // Put the sport channel's next programme on the watchlist; the strip's Watchlist entry lists it.
    await pickFromMenu('Goals Show', 'Add to Watchlist');
    await app.waitFor(() => present('.watchlist-options-dialog'), { what: 'the watchlist options' });
    await app.click('.watchlist-options-dialog .btn-primary');
    await closeMessage('the added message');
    await app.waitFor(() => present('.category-strip.visible .category-fixed'), { what: 'the category strip', timeoutMs: 30_000 });
    assert.ok(await inPage(clickText, '.category-strip .category-fixed', 'Watchlist'), 'the Watchlist entry');
    await app.waitFor(async () => (await texts('.watchlist-row .watchlist-title')).join() === 'Goals Show', {
      what: 'the watchlist view listing the programme', timeoutMs: 30_000,
    });
    await keep('guide-actions-watchlist.png');
    assert.ok(await inPage(clickText, '.category-strip .category-fixed', 'All Channels'), 'the All Channels entry');
    await app.waitFor(() => app.execute(async () => document.querySelectorAll('.guide-channel-row').length === 2), {
      what: 'the guide rows again',
    });

    // A title-bar search: the channel, live and upcoming tabs.
    await app.type('.titlebar-search input', 'World');
    await app.waitFor(async () => (await texts('.guide-search-view .search-tab')).length === 3, {
      what: 'the search tabs', timeoutMs: 30_000,
    });
    await app.waitFor(async () => (await texts('.guide-search-view .search-tab'))[1] === 'Live Now EPG (1)', {
      what: 'the running programme found',
    }).catch(async (error) => {
      const typed = await app.execute(async () => document.querySelector('.titlebar-search input').value);
      throw new Error(`${error.message}: typed "${typed}", tabs ${await texts('.guide-search-view .search-tab')}`);
    });
    assert.deepEqual(await texts('.guide-search-view .search-tab'), ['📺 Channels (0)', 'Live Now EPG (1)', 'Upcoming EPG (0)']);
    assert.ok(await inPage(clickText, '.guide-search-view .search-tab', 'Live Now EPG'), 'the live tab');
    await app.waitFor(async () => (await texts('.guide-search-view .search-slot-title')).join() === 'World Today', {
      what: 'the running programme listed',
    });
    assert.deepEqual(await texts('.guide-search-view .search-results-list .guide-channel-label'), ['Loopback News']);
    await keep('guide-actions-search.png');
    await app.click('.titlebar-search-clear');
    await app.waitFor(async () => !(await present('.guide-search-view')), { what: 'the guide after the search' });

    // Three columns: "View All Programs" lists the selected channel's days.
    await setView({ epgThreeColumn: true });
    await app.waitFor(() => app.execute(async () => document.querySelectorAll('.guide-channel-row.alt-mode').length === 2),
      { what: 'the three-column guide' });
    if (!(await inPage(clickText, '.guide-alt-toolbar button', 'View All Programs'))) {
      await app.click('.guide-channel-info[data-stream-id="e2e-src_1"]');
      await app.waitFor(() => inPage(clickText, '.guide-alt-toolbar button', 'View All Programs'), { what: 'the View All Programs button' });
    }
    await app.waitFor(() => present('.vap-dialog .vap-card'), { what: 'the whole schedule', timeoutMs: 30_000 });
    // A chip per local day the channel's eight programmes fall on, after "All"; the running one is marked.
    const channelName = (await texts('.vap-dialog .vap-channel'))[0] ?? '';
    const streamId = channelName.includes('Loopback Sport') ? 'e2e-src_2' : 'e2e-src_1';
    const starts = await sql('select', 'SELECT start FROM programs WHERE stream_id = $1 ORDER BY start', [streamId]);
    const perDay = await app.execute(`async () => {
      const counts = new Map();
      for (const start of ${JSON.stringify(starts.map((row) => row.start))}) {
        const day = new Date(start).toDateString();
        counts.set(day, (counts.get(day) ?? 0) + 1);
      }
      return [...counts.values()].map(String);
    }`);
    await app.waitFor(async () => (await texts('.vap-dialog .vap-chip__count')).length === perDay.length + 1, { what: 'the day chips' });
    assert.deepEqual(await texts('.vap-dialog .vap-chip__count'), ['8', ...perDay]);
    const running = (streamId === 'e2e-src_1' ? NEWS_TITLES : SPORT_TITLES)[3];
    await app.waitFor(async () => (await texts('.vap-dialog .vap-card__title')).some((title) => title.startsWith(running) && title.endsWith('Running')),
      { what: 'the running programme marked' });
    await app.click('.vap-dialog .vap-chip');
    await app.waitFor(async () => (await texts('.vap-dialog .vap-day__date')).length >= 1, { what: 'the day headings of All' });
    await keep('guide-actions-view-all-programs.png');
    await app.click('.vap-dialog .dialog-close');
    await app.waitFor(async () => !(await present('.vap-dialog')), { what: 'the schedule dialog closed' });
    await setView({ epgThreeColumn: false });
    await app.waitFor(() => present(blockOf('Goals Show')), { what: 'the timeline again' });

    // Track Show: the programme's title finds nothing, a typed search finds the show on the fake.
    await pickFromMenu('Market Watch', 'Track Show');
    await app.waitFor(() => present('.track-show-dialog .dialog-hint'), { what: 'the track dialog' });
    await app.waitFor(async () => tvmaze.targets.includes('/search/shows?q=Market Watch'), { what: 'the search by title' });
    // Its button stays disabled until the answer is in.
    await app.waitFor(() => present('.track-show-dialog button[type="submit"]:not(:disabled)'), { what: 'the search by title answered' });
    await inPage(typeInto, '.track-show-dialog input[type="search"]', 'Kitchen');
    await app.click('.track-show-dialog button[type="submit"]');
    await app.waitFor(() => present('.track-show-dialog .track-show-result'), { what: 'the found show' });
    await app.click('.track-show-dialog .track-show-result');
    await app.waitFor(async () => !(await present('.track-show-dialog')), { what: 'the track dialog closed' });
    const tracked = (await call(app, 'get_tracked_shows', {})).answer;
    assert.deepEqual(tracked.map((show) => [show.tvmaze_id, show.show_name, show.channel_name]), [[SHOW_ID, 'Kitchen Nights', 'Loopback News']]);

    // EPG shift +1 on the category's source: stored, and the news programmes an hour later.
    const leftOf = (title) => app.execute(`async () => document.querySelector(${JSON.stringify(blockOf(title))})?.getBoundingClientRect().left ?? null`);
    const currentNews = () => app.execute(async () => document.querySelector('.guide-channel-row .program-block.current .program-title')?.textContent);
    assert.equal(await currentNews(), 'World Today');
    const before = await leftOf('Market Watch');
    const width = await app.execute(`async () => document.querySelector(${JSON.stringify(blockOf('Market Watch'))}).getBoundingClientRect().width`);
    await app.click('.category-strip [data-row-key="e2e-src"] .category-source-header');
    await app.waitFor(() => present('.category-strip [data-row-key="e2e-src:e2e-cat"]'), { what: 'the category row' });
    await app.click('.category-strip [data-row-key="e2e-src:e2e-cat"] .category-item');
    await app.waitFor(() => inPage(clickText, '.guide-header-tools button', 'EPG Shift'), { what: 'the EPG Shift tool', timeoutMs: 30_000 });
    await app.waitFor(() => present('.epg-shift-dialog'), { what: 'the shift dialog' });
    await app.click('.epg-shift-dialog button[aria-label="Increase offset"]');
    await app.waitFor(async () => (await sql('select', 'SELECT epg_timeshift_hours FROM sourcesMeta WHERE source_id = $1', ['e2e-src']))[0]
      ?.epg_timeshift_hours === 1, { what: 'the stored shift' });
    assert.equal((await texts('.epg-shift-dialog .epg-shift-value'))[0], '+1h');
    await app.click('.epg-shift-dialog .btn-primary');
    await app.waitFor(async () => (await currentNews()) === 'Morning Report', { what: 'the earlier programme running now', timeoutMs: 30_000 });
    const after = await leftOf('Market Watch');
    assert.ok(after > before + width * 0.9, `Market Watch moved right by an hour: ${before} -> ${after} (${width} px an hour)`);
    assert.ok((await texts('.guide-header-tools button')).includes('Shift +1h'), 'the tool names the shift');
  } finally {
    await app.close();
    await tvmaze.close();
    await media.close();
  }
});
