// The sports data's library searches in the real program on the guide
// benchmarks' library (bench/guide/bigLibrary.mjs: 100,000 channels, 500,000
// programmes), with a basketball league's 30 teams in some channels' names and
// 15 of their games in programmes running now:
// - league link suggestions for the 30 teams, the stream search for one game
//   and the text search for a team's nickname, each through the page beside
//   the statements it sent run by the sqlite3 tool on the same file;
// - the service client's response cache over 8 hours of polling, on a clock
//   of the run's own and a stand-in for the shell's HTTP that answers at once:
//   its entries at the end and at the most.
import { join } from 'node:path';
import { cliStatementSetReads, quantile, startOnBigLibrary } from '../guide/bigLibrary.mjs';

const binary = process.env.KEMRA_BINARY;
if (!binary) {
  console.error('KEMRA_BINARY must name the kemra executable');
  process.exit(2);
}

const ROUNDS = 10;
const RATIO_TARGET = 1.5;

const TEAMS = [
  'Atlanta Hawks', 'Boston Celtics', 'Brooklyn Nets', 'Charlotte Hornets', 'Chicago Bulls', 'Cleveland Cavaliers',
  'Dallas Mavericks', 'Denver Nuggets', 'Detroit Pistons', 'Golden State Warriors', 'Houston Rockets', 'Indiana Pacers',
  'LA Clippers', 'Los Angeles Lakers', 'Memphis Grizzlies', 'Miami Heat', 'Milwaukee Bucks', 'Minnesota Timberwolves',
  'New Orleans Pelicans', 'New York Knicks', 'Oklahoma City Thunder', 'Orlando Magic', 'Philadelphia 76ers',
  'Phoenix Suns', 'Portland Trail Blazers', 'Sacramento Kings', 'San Antonio Spurs', 'Toronto Raptors', 'Utah Jazz',
  'Washington Wizards',
].map((name, i) => ({ id: String(i + 1), name, shortName: name.split(' ').slice(-1)[0] }));

// Team k's channels are b_(20000 + 100k + v): its name in four spellings and
// its city alone; a game's two nicknames on the home team's sixth. Game g
// (home team 2g, away team 2g + 1) runs now, and next, on guided channel
// b_(600g + 1).
const seedTeams = `async (teams, now) => {
  const { db } = await window.__kemraAutomation.library();
  const sports = await window.__kemraAutomation.sports();
  for (const [k, team] of teams.entries()) {
    const { city, nickname } = sports.splitTeamName(team.name);
    const names = ['NBA: ' + team.name + ' HD', nickname + ' TV', 'US| ' + team.name.toUpperCase(),
      team.name + ' Replay Archive Extra', city + ' Sports Net'];
    if (k % 2 === 0) names.push(nickname + ' v ' + sports.splitTeamName(teams[k + 1].name).nickname);
    for (const [v, name] of names.entries()) {
      await db.execute('UPDATE channels SET name = ? WHERE stream_id = ?', [name, 'b_' + (20000 + 100 * k + v)]);
    }
  }
  const at = new Date(now).toISOString();
  for (let g = 0; g < teams.length / 2; g += 1) {
    const title = teams[2 * g + 1].name + ' at ' + teams[2 * g].name;
    const stream = 'b_' + (600 * g + 1);
    await db.execute('UPDATE programs SET title = ? WHERE stream_id = ? AND "end" > ? AND id IN ' +
      '(SELECT id FROM programs WHERE stream_id = ? AND "end" > ? ORDER BY start LIMIT 2)', [title, stream, at, stream, at]);
  }
  await db.checkpoint('TRUNCATE');
  return true;
}`;

// Times `operation` ("suggest", "streams" or "text") `rounds` times through
// the page, each round on a new search (the stream search keeps its answers),
// and keeps the statements of the last round for the sqlite3 run.
const pageRounds = `async (operation, teams, rounds) => {
  const sports = await window.__kemraAutomation.sports();
  const { db } = await window.__kemraAutomation.library();
  let statements = [];
  const recording = { query: (sql, params) => { statements.push({ sql, params }); return db.query(sql, params); } };
  const [home, away] = [teams[0].name, teams[1].name];
  const config = { matchMode: 'both', sourceIds: [], categoryIds: [] };
  const run = {
    suggest: async () => {
      const { suggestions, autoAssigned } = await sports.createChannelSearch({ db: recording }).suggestLeagueLinks('nba', teams, config);
      return { found: suggestions.filter((s) => s.best).length, auto: autoAssigned.length };
    },
    streams: async () => {
      const search = sports.createGameStreamSearch({ db: recording });
      return { found: (await search.findGameStreams(sports.gameSearchQueries(home, away, 'nba'), 'nba')).length };
    },
    text: async () => ({ found: (await sports.createChannelSearch({ db: recording }).searchChannelsByText('Celtics')).length }),
  }[operation];
  const times = [];
  let outcome = null;
  for (let r = 0; r < rounds; r += 1) {
    statements = [];
    const started = performance.now();
    outcome = await run();
    times.push(performance.now() - started);
  }
  return { times, statements, outcome };
}`;

// Polling as the live list does it, every 30 s for 8 hours: the leagues with
// games under way (a changing eight of the 40) each time, the others every 5
// minutes; the summaries of three games under way in each busy league (new
// games every 3 hours); the upcoming ranges every 2 hours; every minute a
// team's page, schedule and news as a user looks around; the team lists and
// league information once per league (kept a week and a year).
const pollingRun = `async (hours) => {
  const sports = await window.__kemraAutomation.sports();
  let clock = Date.UTC(2026, 0, 10, 12);
  const answer = { ok: true, status: 200, text: async () => '{"events":[]}' };
  const fetcher = sports.createSportsFetcher({ fetch: async () => answer, now: () => clock });
  const get = (url, ttlMs) => fetcher.fetchSportsJson(url, ttlMs ? { ttlMs } : {});
  const leagues = sports.LEAGUE_KEYS;
  const steps = hours * 120;
  let most = 0;
  let asked = 0;
  const addresses = new Set();
  const start = clock;
  for (let step = 0; step < steps; step += 1) {
    const hour = Math.floor(step / 120);
    const busy = leagues.filter((_, i) => (i + hour) % 5 === 0);
    const wanted = [];
    for (const key of leagues) {
      if (busy.includes(key) || step % 10 === 0) wanted.push([sports.scoreboardUrl(key)]);
      if (step === 0) wanted.push([sports.teamsUrl(key), sports.TEAMS_TTL_MS], [sports.leagueInformationUrl(key), 365 * 86400000]);
    }
    for (const key of busy) {
      for (let game = 0; game < 3; game += 1) wanted.push([sports.gameSummaryUrl(key, 'g' + Math.floor(hour / 3) + '-' + game)]);
    }
    if (step % 240 === 0) {
      for (const key of sports.DEFAULT_UPCOMING_LEAGUES) wanted.push([sports.scoreboardUrl(key, { from: clock, to: clock + 7 * 86400000 })]);
    }
    if (step % 2 === 0) {
      const key = leagues[(step / 2) % leagues.length];
      const team = String(step);
      wanted.push([sports.teamUrl(key, team)], [sports.teamScheduleUrl(key, team)], [sports.teamNewsUrl(key, team)]);
    }
    await Promise.all(wanted.map(([url, ttl]) => get(url, ttl)));
    asked += wanted.length;
    for (const [url] of wanted) addresses.add(url);
    most = Math.max(most, fetcher.cacheSize());
    clock += 30000;
  }
  return { entries: fetcher.cacheSize(), most, asked, distinct: addresses.size, hours: (clock - start) / 3600000, cap: sports.MAX_CACHED_RESPONSES };
}`;

const ms = (value) => `${value.toFixed(1)} ms`;

const app = await startOnBigLibrary(binary);
try {
  const file = join(app.xdg.XDG_DATA_HOME, 'com.kemra.app', 'kemra.db');
  await app.execute(seedTeams, TEAMS, Date.now());

  for (const [operation, label] of [
    ['suggest', `league link suggestions for ${TEAMS.length} teams`],
    ['streams', `game streams of ${TEAMS[1].name} at ${TEAMS[0].name}`],
    ['text', 'channel text search "Celtics"'],
  ]) {
    const { times, statements, outcome } = await app.execute(pageRounds, operation, TEAMS, ROUNDS);
    const cli = cliStatementSetReads(file, statements, ROUNDS);
    const page = quantile(times, 0.5);
    const direct = quantile(cli, 0.5);
    const found = Object.entries(outcome).map(([key, value]) => `${key} ${value}`).join(', ');
    console.log(`${label} (${found}; ${statements.length} statements): page median ${ms(page)}, ` +
      `sqlite3 median ${ms(direct)}, ratio ${(page / direct).toFixed(2)} (target: ratio <= ${RATIO_TARGET})`);
  }

  const polling = await app.execute(pollingRun, 8);
  console.log(`response cache after ${polling.hours} simulated hours of polling (${polling.asked} requests of ${polling.distinct} addresses): ` +
    `${polling.entries} entries, at most ${polling.most} (target: at most ${polling.cap})`);
} finally {
  await app.close();
}
