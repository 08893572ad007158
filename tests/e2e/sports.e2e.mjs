// End to end: the sports view in the real program against the loopback sports
// service and a library of channels named after its teams. Sports opens from
// the title bar on Live Now; each tab draws the service's answers: today's
// game under way, tomorrow's game, a league's teams with a team page and one
// of its players, the favourites with the team added from its page, the news
// (only web links clickable), the leaders, the settings with the team channel
// dialog (automatic linking, one suggestion accepted into kemra.db) and the
// World Cup tab once turned on; a game's card opens its details.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { keepScreenshot, sqlInPage as sql, startKemra, waitForLibrarySchema, withSettingsFile } from './harness.mjs';
import { fixture, sportsEndpoints, startSportsServer } from '../fakes/sports_server.mjs';

const binary = process.env.KEMRA_BINARY;
const SOURCE = 'e2e';
const H = 3_600_000;
const NBA = '/apis/site/v2/sports/basketball/nba';

// [stream id, name]; the fake's league teams are Harbor Gulls (1), Ridge
// Bears (2), Valley Owls (3) and Coast Rays (4).
const CHANNELS = [
  ['e2e_1', 'Harbor Gulls HD'],
  ['e2e_2', 'Ridge Bears'],
  ['e2e_3', 'Valley Owls Radio Extra'],
  ['e2e_4', 'Valley Owls Replay Archive'],
  ['e2e_5', 'Arena One'],
];

const competitor = (id, name, homeAway, score) => ({
  id, homeAway, score, team: { id, displayName: name, abbreviation: name.slice(0, 3).toUpperCase() },
});

// The league's day: the Gulls at the Bears under way, the Owls at the Rays tomorrow.
const scoreboard = (now) => ({
  events: [
    {
      id: '501',
      name: 'Harbor Gulls at Ridge Bears',
      date: new Date(now - H).toISOString(),
      status: { period: 3, displayClock: '4:12', type: { state: 'in', detail: '4:12 - 3rd' } },
      competitions: [{
        id: '501',
        venue: { fullName: 'Ridge Field' },
        broadcasts: [{ market: 'national', names: ['Loop Sports'] }],
        competitors: [competitor('1', 'Harbor Gulls', 'away', '71'), competitor('2', 'Ridge Bears', 'home', '68')],
      }],
    },
    {
      id: '502',
      name: 'Valley Owls at Coast Rays',
      date: new Date(now + 26 * H).toISOString(),
      status: { period: 0, displayClock: '0:00', type: { state: 'pre' } },
      competitions: [{
        id: '502',
        venue: { fullName: 'Coast Dome' },
        competitors: [competitor('3', 'Valley Owls', 'away', ''), competitor('4', 'Coast Rays', 'home', '')],
      }],
    },
  ],
});

// The answers of the service beyond the fake's own routes: the team page, its
// schedule, a player, the news and the leaders, and the game's summary.
const serviceAnswers = () => ({
  [`${NBA}/teams/1`]: fixture('team-page.json'),
  [`${NBA}/teams/1?enable=roster`]: fixture('team-page.json'),
  [`${NBA}/teams/1/schedule`]: fixture('team-schedule.json'),
  '/apis/common/v3/sports/basketball/nba/athletes/101': fixture('athlete.json'),
  '/apis/common/v3/sports/basketball/nba/athletes/101/overview': fixture('athlete-overview.json'),
  '/apis/common/v3/sports/basketball/nba/athletes/101/gamelog': fixture('athlete-gamelog.json'),
  [`${NBA}/news?limit=10`]: fixture('news.json'),
  [`${NBA}/news?limit=30`]: fixture('news.json'),
  '/apis/site/v3/sports/basketball/nba/leaders': fixture('leaders.json'),
  '/apis/site/v3/sports/football/nfl/leaders': fixture('leaders.json'),
  [`${NBA}/summary?event=501`]: fixture('summary-football.json'),
});

test('the sports view: its tabs, a team and a player, favourites, team channels and a game', { timeout: 300_000 }, async () => {
  assert.ok(binary, 'KEMRA_BINARY must name the kemra executable');
  const service = await startSportsServer();
  service.scoreboards.nba = scoreboard(Date.now());
  Object.assign(service.answers, serviceAnswers());
  let app;
  try {
    app = await startKemra({
      binary,
      endpoints: sportsEndpoints(service.url),
      prepare: withSettingsFile({
        settings: { epgRefreshHours: 0, vodRefreshHours: 0 },
        sources: [{ id: SOURCE, name: 'E2E', type: 'm3u', url: 'http://127.0.0.1:9/list.m3u', enabled: true }],
      }),
    });
    const present = (selector) => app.execute(`async () => Boolean(document.querySelector(${JSON.stringify(selector)}))`);
    const texts = (selector) => app.execute(`async () => [...document.querySelectorAll(${JSON.stringify(selector)})]
      .map((node) => node.textContent.trim())`);
    const shown = (selector, what, timeoutMs = 30_000) => app.waitFor(() => present(selector), { what, timeoutMs });
    // Clicks the first element of the selector whose text holds `text`.
    const clickText = (selector, text) => app.waitFor(() => app.execute(`async () => {
      const found = [...document.querySelectorAll(${JSON.stringify(selector)})].find((node) => node.textContent.includes(${JSON.stringify(text)}));
      found?.click();
      return Boolean(found);
    }`), { what: `"${text}" in ${selector}` });
    const openTab = async (label) => {
      await clickText('.sports-hub-tab', label);
      await app.waitFor(async () => (await texts('.sports-hub-tab.active')).includes(label), { what: `the ${label} tab` });
    };
    const keep = async (name) => {
      await app.execute(async () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve(true)))));
      console.log(`${name} kept at ${keepScreenshot(name, await app.screenshot())}`);
    };

    await waitForLibrarySchema(app, { appRoot: true });
    await app.execute(sql([
      ['execute', "INSERT INTO categories (category_id, source_id, category_name) VALUES ('e2e-cat', $1, 'Sports')", [SOURCE]],
      ...CHANNELS.map(([id, name]) => ['execute',
        "INSERT INTO channels (stream_id, source_id, category_ids, name, enabled, live) VALUES ($1, $2, '[\"e2e-cat\"]', $3, 1, 1)",
        [id, SOURCE, name]]),
    ]));
    // One basketball and one hockey league followed; the hockey one has no games today.
    await app.execute(async () => {
      const sports = await window.__kemraAutomation.sports();
      await sports.loadSportsSettings();
      await sports.useSportsSettingsStore.getState().setLiveLeagues(['nba', 'nhl']);
      return true;
    });
    service.scoreboards.nhl = { events: [] };

    await app.click('.segmented-btn[data-view="sports"]');
    await shown('.sports-hub', 'the sports view');
    await shown('.sports-live-tab .sports-game-card[data-id="501"]', 'the game under way');
    const cardIds = (selector) => app.execute(`async () => [...document.querySelectorAll(${JSON.stringify(selector)})].map((node) => node.dataset.id)`);
    assert.deepEqual(await cardIds('.sports-live-tab .sports-game-card'), ['501'], 'Live Now holds only the game under way');
    const card = (await texts('.sports-game-card[data-id="501"]'))[0];
    for (const part of ['Harbor', 'Gulls', 'Ridge', 'Bears', '71:68', 'Q3 · 4:12']) assert.ok(card.includes(part), `the live card shows ${part}: ${card}`);
    await keep('sports-live.png');

    // A game's details.
    await app.execute(async () => { document.querySelector('.sports-game-card[data-id="501"]').click(); return true; });
    await shown('[role="dialog"]', 'the game details');
    await keep('sports-game-details.png');
    await app.pressKey('\uE00C');
    await app.waitFor(async () => !(await present('[role="dialog"]')), { what: 'the details closed' });

    await openTab('Upcoming');
    await shown('.sports-game-card[data-id="502"]', 'tomorrow\'s game');
    await keep('sports-upcoming.png');

    // Leagues: the basketball league's teams, a team page and a player of its roster.
    await openTab('Leagues');
    await clickText('.sports-teams-league-card', 'NBA');
    await clickText('[role="tab"]', 'Teams');
    await clickText('.sports-teams-team', 'Harbor Gulls');
    await shown('.sports-teams-page .sports-teams-banner', 'the team page');
    await keep('sports-team-page.png');
    await clickText('.sports-teams-tabs [role="tab"]', 'Roster');
    await clickText('.sports-teams-player-row', 'Sam Rivers');
    await shown('[role="dialog"]', 'the player');
    await app.waitFor(async () => (await texts('[role="dialog"]')).some((text) => text.includes('Lakeside')), { what: 'the player\'s profile' });
    await keep('sports-player.png');
    await app.pressKey('\uE00C');
    await app.waitFor(async () => !(await present('[role="dialog"]')), { what: 'the player closed' });

    // Favourites: the team added from its page.
    await app.execute(async () => { document.querySelector('.sports-teams-banner-star').click(); return true; });
    await openTab('Favorites');
    await app.waitFor(async () => (await texts('.sports-teams-fav-card')).some((text) => text.includes('Harbor Gulls')),
      { what: 'the favourite team' });
    await keep('sports-favourites.png');

    await openTab('News');
    await app.waitFor(async () => (await texts('.sm-tab')).some((text) => text.includes('Gulls hold on late')), { what: 'the news' });
    await keep('sports-news.png');

    await openTab('Leaders');
    await app.waitFor(async () => (await texts('.sm-tab')).some((text) => text.includes('Sam Rivers')), { what: 'the leaders' });
    await keep('sports-leaders.png');

    // Settings: the basketball league's team channels found automatically, the Gulls' suggestion accepted.
    await openTab('Settings');
    await clickText('.sm-settings button', 'Manage team channels');
    await shown('.tc-dialog', 'the team channels dialog');
    await app.execute(async () => {
      const select = document.querySelector('.tc-toolbar select');
      const option = [...select.options].find((entry) => entry.textContent.includes('NBA'));
      Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(select, option.value);
      select.dispatchEvent(new Event('change', { bubbles: true }));
      return true;
    });
    await app.waitFor(async () => (await texts('.tc-team')).length === 4, { what: 'the league\'s teams' });
    await clickText('.tc-actions .btn-primary', 'Auto-link teams');
    // Nothing is linked before a suggestion is accepted: the league's links are applied only on review.
    await shown('.tc-suggestion[data-team-id="1"]', 'the Gulls\' suggestion');
    const links = () => app.execute(sql([['select',
      'SELECT team_id, stream_id, channel_name, priority FROM team_channel_links WHERE league_id = $1 ORDER BY team_id, priority', ['nba']]]));
    assert.deepEqual((await links())[0], []);
    await app.execute(async () => {
      document.querySelector('.tc-suggestion[data-team-id="1"] .tc-small-btn.accent').click();
      return true;
    });
    await app.waitFor(async () => (await links())[0].length > 0, { what: 'the accepted link' });
    assert.deepEqual((await links())[0], [{ team_id: '1', stream_id: 'e2e_1', channel_name: 'Harbor Gulls HD', priority: 0 }]);
    await keep('sports-team-channels.png');
    await app.execute(async () => { document.querySelector('.tc-head .tc-icon-btn').click(); return true; });
    await app.waitFor(async () => !(await present('.tc-dialog')), { what: 'the dialog closed' });
    await keep('sports-settings.png');

    // The World Cup tab shows once its switch is on.
    assert.ok(!(await texts('.sports-hub-tab')).some((text) => text.includes('World Cup')));
    await app.execute(async () => {
      [...document.querySelectorAll('.sm-switch')].find((node) => node.textContent.includes('World Cup')).querySelector('input').click();
      return true;
    });
    await openTab('World Cup 2026');
    await shown('.sports-hub-content .sm-tab, .sports-hub-content [class*="world"]', 'the World Cup hub');
    await keep('sports-world-cup.png');
  } catch (error) {
    const missed = service.requests.map((request) => request.target).filter((target) => !/scoreboard|\/teams$|standings|leagues\//.test(target));
    console.log(`service requests beyond the scoreboards: ${[...new Set(missed)].join(', ')}`);
    throw error;
  } finally {
    await app?.close();
    await service.close();
  }
});
