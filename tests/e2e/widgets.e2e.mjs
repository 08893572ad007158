// End to end: the widgets over the playing channel and the live sports
// overlays, in the real program against the loopback sports service and a
// loopback clip. A channel plays; Recent and Favorites are added from the
// player area's context menu and Recent is moved after Favorites; the live
// score ticker shows the game under way; from the live games sidebar the
// playing channel is linked to a team, which writes its team_channel_links
// row; after a restart the bar keeps its order.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  keepScreenshot, removeHome, sqlInPage as sql, startKemra, waitForLibrarySchema, withSettingsFile,
} from './harness.mjs';
import { sportsEndpoints, startSportsServer } from '../fakes/sports_server.mjs';
import { startMediaServer } from '../fakes/media_server.mjs';

const binary = process.env.KEMRA_BINARY;
const SOURCE = 'e2e';
const H = 3_600_000;

const competitor = (id, name, homeAway, score) => ({
  id, homeAway, score, team: { id, displayName: name, abbreviation: name.slice(0, 3).toUpperCase() },
});

// The Gulls at the Bears, under way for an hour.
const scoreboard = (now) => ({
  events: [{
    id: '501',
    name: 'Harbor Gulls at Ridge Bears',
    date: new Date(now - H).toISOString(),
    status: { period: 3, displayClock: '4:12', type: { state: 'in', detail: '4:12 - 3rd' } },
    competitions: [{
      id: '501',
      competitors: [competitor('1', 'Harbor Gulls', 'away', '71'), competitor('2', 'Ridge Bears', 'home', '68')],
    }],
  }],
});

const pageHelpers = (app) => {
  const present = (selector) => app.execute(`async () => Boolean(document.querySelector(${JSON.stringify(selector)}))`);
  const texts = (selector) => app.execute(`async () => [...document.querySelectorAll(${JSON.stringify(selector)})]
    .map((node) => node.textContent.trim())`);
  const shown = (selector, what, timeoutMs = 30_000) => app.waitFor(() => present(selector), { what, timeoutMs });
  const clickText = (selector, text) => app.waitFor(() => app.execute(`async () => {
    const found = [...document.querySelectorAll(${JSON.stringify(selector)})].find((node) => node.textContent.includes(${JSON.stringify(text)}));
    found?.click();
    return Boolean(found);
  }`), { what: `"${text}" in ${selector}` });
  // The bar's widgets by their header titles, in the order they stand.
  const barTitles = () => texts('.home-widget-bar .home-widget__title');
  // Keeps the player controls (and with them the widgets) shown.
  const wakeControls = () => app.execute(async () => {
    document.querySelector('.app')?.dispatchEvent(new MouseEvent('mousemove', { bubbles: true, clientX: 400, clientY: 300 }));
    return true;
  });
  const keep = async (name) => {
    await app.execute(async () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve(true)))));
    console.log(`${name} kept at ${keepScreenshot(name, await app.screenshot())}`);
  };
  return { present, texts, shown, clickText, barTitles, wakeControls, keep };
};

test('widgets over the player: added from its menu, ordered, kept over a restart; the ticker and a team link', { timeout: 300_000 }, async () => {
  assert.ok(binary, 'KEMRA_BINARY must name the kemra executable');
  const service = await startSportsServer();
  service.scoreboards.nba = scoreboard(Date.now());
  const media = await startMediaServer({ clips: ['alpha'], seconds: 120 });
  let app;
  let first = null;
  try {
    try {
      app = await startKemra({
        binary,
        keepHome: true,
        endpoints: sportsEndpoints(service.url),
        prepare: withSettingsFile({
          settings: { epgRefreshHours: 0, vodRefreshHours: 0, overlayAutohideTimer: 120 },
          sources: [{ id: SOURCE, name: 'E2E', type: 'm3u', url: 'http://127.0.0.1:9/list.m3u', enabled: true }],
        }),
      });
      const page = pageHelpers(app);
      await waitForLibrarySchema(app, { appRoot: true });
      await app.execute(sql([
        ['execute', "INSERT INTO categories (category_id, source_id, category_name) VALUES ('e2e-cat', $1, 'Sports')", [SOURCE]],
        ['execute', `INSERT INTO channels (stream_id, source_id, category_ids, name, enabled, live, is_favorite, direct_url)
          VALUES ('e2e_1', $1, '["e2e-cat"]', 'Ridge Bears TV', 1, 1, 1, $2), ('e2e_2', $1, '["e2e-cat"]', 'Harbor Gulls HD', 1, 1, 1, $2)`,
        [SOURCE, media.clipUrl('alpha')]],
      ]));
      await app.execute(async () => {
        const sports = await window.__kemraAutomation.sports();
        await sports.loadSportsSettings();
        await sports.useSportsSettingsStore.getState().setLiveLeagues(['nba']);
        return true;
      });
      await app.execute(async () => window.__kemraAutomation.appRoot.playChannel('e2e_1'));
      await app.waitFor(async () => (await app.execute(async () => window.__kemraAutomation.appRoot.state().currentChannel)) === 'e2e_1',
        { what: 'the channel playing' });

      // Recent and Favorites from the player area's menu, then the ticker and the sidebar.
      for (const entry of ['Recent Channels', 'Favorites', 'Live Sports (persistent)', 'Live Game Sidebar']) {
        await page.shown('.video-click-layer', 'the player area');
        await app.contextClick('.video-click-layer');
        await page.shown('.player-widget-menu', 'the player menu');
        await page.clickText('.player-widget-menu [role="menuitem"]', entry);
        await app.waitFor(async () => !(await page.present('.player-widget-menu')), { what: 'the menu closed' });
      }
      await page.wakeControls();
      await app.waitFor(async () => JSON.stringify(await page.barTitles()) === JSON.stringify(['Recent 10', 'Favorites']),
        { what: 'Recent, then Favorites on the bar' });
      assert.deepEqual(await page.texts('.home-widget--favorites .home-widget__name'), ['Harbor Gulls HD', 'Ridge Bears TV']);
      assert.ok((await page.present('.home-widget--favorites .is-playing')), 'the playing channel is marked');

      await page.clickText('.home-widget--recent .home-widget__move', '›');
      await page.wakeControls();
      await app.waitFor(async () => JSON.stringify(await page.barTitles()) === JSON.stringify(['Favorites', 'Recent 10']),
        { what: 'Recent moved after Favorites' });
      assert.deepEqual(JSON.parse(await app.execute(async () => localStorage.getItem('widgetOrder'))), ['favorites', 'recent']);
      await page.keep('widgets-bar.png');

      // The ticker shows the game under way.
      await app.waitFor(async () => (await page.texts('.sports-ticker__item')).some((text) => text.includes('HAR 71') && text.includes('68 RID')),
        { what: 'the game under way in the ticker' });
      await page.keep('widgets-ticker.png');

      // The playing channel linked to the Bears from the sidebar.
      await app.execute(async () => { document.querySelector('.live-games-tab').click(); return true; });
      await page.shown('.live-games-drawer .live-game[data-event-id="501"]', 'the live game in the sidebar');
      await page.clickText('.live-games-drawer__link', 'Link Current Channel to Team');
      await page.shown('.link-team', 'the link dialog');
      await page.clickText('.link-team__team', 'Ridge Bears');
      await page.clickText('.link-team__slot', 'Primary');
      const links = () => app.execute(sql([['select',
        'SELECT team_id, stream_id, channel_name, priority FROM team_channel_links WHERE league_id = $1', ['nba']]]));
      await app.waitFor(async () => (await links())[0].length > 0, { what: 'the team link written' });
      assert.deepEqual((await links())[0], [{ team_id: '2', stream_id: 'e2e_1', channel_name: 'Ridge Bears TV', priority: 0 }]);
      await page.shown('.live-game .live-game__watch', 'the Bears\' play control');
      await page.keep('widgets-live-games.png');
    } finally {
      await app?.close();
      first = app;
      app = null;
    }

    // The bar keeps its order over a restart.
    app = await startKemra({ binary, reuse: first, endpoints: sportsEndpoints(service.url) });
    const page = pageHelpers(app);
    await waitForLibrarySchema(app, { appRoot: true });
    await app.execute(async () => window.__kemraAutomation.appRoot.playChannel('e2e_2'));
    await page.wakeControls();
    await app.waitFor(async () => JSON.stringify(await page.barTitles()) === JSON.stringify(['Favorites', 'Recent 10']),
      { what: 'the bar\'s order after the restart' });
  } finally {
    await app?.close();
    if (first?.home) removeHome(first.home);
    await service.close();
    await media.close();
  }
});
