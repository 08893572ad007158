// End to end: the sports data in the real program against the loopback sports
// service and a library of channels named after its teams. The page's live
// scores, mounted as a screen would, fill the live cache from the service over
// the shell's HTTP (a failing league shows no games); automatic linking of a
// league reads its teams from the second host while the first refuses and
// writes the confident links into kemra.db; the game stream search finds the
// channels named after both teams and the one showing the game now.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { sqlInPage as sql, startKemra, waitForLibrarySchema, withSettingsFile } from './harness.mjs';
import { sportsEndpoints, startSportsServer } from '../fakes/sports_server.mjs';

const binary = process.env.KEMRA_BINARY;
const SOURCE = 'e2e';
const H = 3_600_000;

// [stream id, name, enabled]; the fake's league teams are Harbor Gulls (1),
// Ridge Bears (2), Valley Owls (3) and Coast Rays (4).
const CHANNELS = [
  ['e2e_1', 'Harbor Gulls HD', 1],
  ['e2e_2', 'Ridge Bears', 1],
  ['e2e_3', 'Valley Owls Radio Extra', 1],
  ['e2e_4', 'Valley Owls Replay Archive', 1],
  ['e2e_5', 'Coast Rays', 0],
  ['e2e_6', 'Gulls v Bears Live', 1],
  ['e2e_7', 'Arena One', 1],
  ['e2e_8', 'Arena Two', 1],
];

// The game on Arena One now; on Arena Two it ended an hour ago.
const programmes = (now) => [
  ['p_now', 'e2e_7', 'Harbor Gulls at Ridge Bears', new Date(now - H).toISOString(), new Date(now + H).toISOString()],
  ['p_past', 'e2e_8', 'Harbor Gulls at Ridge Bears', new Date(now - 3 * H).toISOString(), new Date(now - H).toISOString()],
];

test('live scores, league links and game streams from the sports service', { timeout: 240_000 }, async () => {
  assert.ok(binary, 'KEMRA_BINARY must name the kemra executable');
  const service = await startSportsServer();
  service.status.nhl = 500;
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
    await waitForLibrarySchema(app);
    await app.execute(sql([
      ['execute', "INSERT INTO categories (category_id, source_id, category_name) VALUES ('e2e-cat', $1, 'Sports')", [SOURCE]],
      ...CHANNELS.map(([id, name, enabled]) => ['execute',
        "INSERT INTO channels (stream_id, source_id, category_ids, name, enabled, live) VALUES ($1, $2, '[\"e2e-cat\"]', $3, $4, 1)",
        [id, SOURCE, name, enabled]]),
      ...programmes(Date.now()).map((row) => ['execute',
        'INSERT INTO programs (id, stream_id, title, start, "end", source_id) VALUES ($1, $2, $3, $4, $5, $6)', [...row, SOURCE]]),
    ]));

    // The live scores of the preferences' live leagues, in a component of the test's own.
    await app.waitFor(() => app.execute(async () => Boolean(window.__kemraAutomation?.sports)), { what: 'the page' });
    await app.execute(async () => {
      const sports = await window.__kemraAutomation.sports();
      const { createElement, createRoot } = await window.__kemraAutomation.react();
      await sports.loadSportsSettings();
      await sports.useSportsSettingsStore.getState().setLiveLeagues(['nba', 'nhl']);
      function LiveScores() {
        sports.useLiveSports();
        return null;
      }
      const host = document.createElement('div');
      document.body.append(host);
      window.__e2eLiveScores = createRoot(host);
      window.__e2eLiveScores.render(createElement(LiveScores));
      return true;
    });
    const live = await app.waitFor(() => app.execute(async () => {
      const sports = await window.__kemraAutomation.sports();
      const cache = sports.liveCache();
      // Both leagues answered: the cache names them once the batch is through.
      if (cache.events.length === 0 || !cache.leagues || window.__sportsFetching) return null;
      return {
        leagues: cache.leagues,
        events: cache.events.map((event) => ({
          id: event.id, league: event.league.id, status: event.status, home: event.homeTeam.name, away: event.awayTeam.name,
          score: [event.homeScore, event.awayScore],
        })),
      };
    }), { what: 'the live cache', timeoutMs: 60_000 });
    await app.execute(async () => {
      window.__e2eLiveScores.unmount();
      return true;
    });
    assert.deepEqual(live.leagues, ['nba', 'nhl']);
    // Only the game under way is in today's window; the failing league adds none.
    assert.deepEqual(live.events, [{ id: '401001', league: 'nba', status: 'live', home: 'Ridge Bears', away: 'Harbor Gulls', score: [21, 14] }]);
    const scoreboards = service.targetsOn('primary').filter((target) => target.endsWith('/scoreboard'));
    assert.deepEqual([...new Set(scoreboards)].sort(),
      ['/apis/site/v2/sports/basketball/nba/scoreboard', '/apis/site/v2/sports/hockey/nhl/scoreboard']);

    // The first host refuses from here on: the teams come from the second.
    service.primaryStatus = 403;
    const linked = await app.execute(async () => {
      const sports = await window.__kemraAutomation.sports();
      const result = await sports.useTeamChannelLinksStore.getState().autoLinkLeague('nba', {
        matchMode: 'both', sourceIds: [], categoryIds: [], minConfidence: 0.7, maxCandidatesPerTeam: 1, autoApply: true,
      });
      return {
        autoLinked: result.autoLinked,
        teamCount: result.teamCount,
        review: result.suggestions.map((s) => [s.team.id, s.candidates.map((c) => c.channel.stream_id).sort()]),
      };
    });
    service.primaryStatus = null;
    assert.ok(service.targetsOn('alternate').includes('/apis/site/v2/sports/basketball/nba/teams'));
    assert.deepEqual(linked, { autoLinked: 2, teamCount: 4, review: [['3', ['e2e_3', 'e2e_4']]] });
    const [rows] = await app.execute(sql([['select',
      'SELECT id, league_id, team_id, stream_id, channel_name, source_id, priority, auto FROM team_channel_links ORDER BY id', []]]));
    assert.deepEqual(rows, [
      { id: 'nba:1:e2e_1', league_id: 'nba', team_id: '1', stream_id: 'e2e_1', channel_name: 'Harbor Gulls HD', source_id: SOURCE, priority: 0, auto: 1 },
      { id: 'nba:2:e2e_2', league_id: 'nba', team_id: '2', stream_id: 'e2e_2', channel_name: 'Ridge Bears', source_id: SOURCE, priority: 0, auto: 1 },
    ]);

    const streams = await app.execute(async () => {
      const sports = await window.__kemraAutomation.sports();
      const queries = sports.gameSearchQueries('Ridge Bears', 'Harbor Gulls', 'nba');
      return (await sports.findGameStreams(queries, 'nba')).map((channel) => channel.stream_id).sort();
    });
    assert.deepEqual(streams, ['e2e_6', 'e2e_7']);
  } finally {
    await app?.close();
    await service.close();
  }
});
