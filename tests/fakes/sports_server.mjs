// A loopback stand-in for the public sports service the page reads. One fake
// plays three hosts, told apart by a path prefix: the site API at the root, its
// second host (same paths) under /alt and the core API under /core;
// `sportsEndpoints(origin)` names them for the page's endpoint table.
//   /apis/site/v2/sports/{sport}/{league}/scoreboard   by league shape (team, fight card, race,
//                                                      golf, tennis), or `scoreboards[key]`
//   /apis/site/v2/sports/{sport}/{league}/teams        four teams (AFL: its 18 clubs and id 19)
//   /apis/site/v2/sports/{sport}/{league}/summary      by sport (rugby, soccer, AFL, football)
//   /apis/v2/sports/{sport}/{league}/standings         a small table
//   /core/v2/sports/{sport}/leagues/{league}           league information with logos
// The World Cup hub's three addresses are the soccer/fifa.world ones of the above.
// Knobs (fields of the fake, changeable between requests):
//   primaryStatus  403 or 0: every request on the first site host answers that status
//                  (0, a refused answer of the shell's fetch, only in process: no
//                  HTTP server can send it)
//   status         league key -> status answered for that league (every host)
//   invalidJson    set of league keys whose answers are not JSON
//   slow           league key -> milliseconds before the answer
//   silent         set of league keys never answered
//   answers        target (path and query) -> value served for it on any host, before
//                  the routes above
// Every request is logged in `requests` as {host: 'primary' | 'alternate' | 'core', target}.
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { runWhenMain, serve } from './serve.mjs';

const FIXTURES = join(dirname(fileURLToPath(import.meta.url)), '..', 'fixtures', 'sports');
/** A fixture file of tests/fixtures/sports, parsed anew on each call. */
export const fixture = (name) => JSON.parse(readFileSync(join(FIXTURES, name), 'utf8'));

// Longer than any test waits: an answer that never comes.
const NEVER_MS = 2_147_483_647;
const PREFIXES = { alternate: '/alt', core: '/core' };

/** The sports endpoints of the page's table, pointed at a fake served at `origin`. */
export function sportsEndpoints(origin) {
  return {
    espn_site: origin,
    espn_site_web: `${origin}${PREFIXES.alternate}`,
    espn_core: `${origin}${PREFIXES.core}`,
    espn_cdn: `${origin}/cdn`,
  };
}

function hostOf(path) {
  for (const [host, prefix] of Object.entries(PREFIXES)) {
    if (path === prefix || path.startsWith(`${prefix}/`)) return { host, own: path.slice(prefix.length) };
  }
  return { host: 'primary', own: path };
}

const KEY_OF_LEAGUE = { 'nascar-premier': 'nascar', irl: 'indycar' };

/** The league key of an address's sport and league segments. */
export function leagueKeyOf(sport, league) {
  if (sport === 'soccer') return `soccer-${league}`;
  if (sport === 'rugby') return `rugby-${league}`;
  if (sport === 'rugby-league') return `rugby-league-${league}`;
  return KEY_OF_LEAGUE[league] ?? league;
}

const SCOREBOARD_BY_SPORT = { mma: 'scoreboard-ufc.json', golf: 'scoreboard-golf.json', tennis: 'scoreboard-tennis.json' };
const SUMMARY_BY_SPORT = {
  rugby: 'summary-rugby.json',
  soccer: 'summary-soccer.json',
  'australian-football': 'summary-afl.json',
  football: 'summary-football.json',
};

function scoreboardFixture(sport) {
  if (sport === 'racing') return 'scoreboard-f1.json';
  return SCOREBOARD_BY_SPORT[sport] ?? 'scoreboard-team.json';
}

function leagueInformation(origin, key) {
  const info = fixture('league-info.json');
  info.logos = info.logos.map((logo) => ({ ...logo, href: logo.href.replace('http://127.0.0.1:9', origin).replace(/(light|dark)\.png$/, `${key}-$1.png`) }));
  return info;
}

export function createSportsServer() {
  const fake = {
    origin: '',
    requests: [],
    primaryStatus: null,
    status: {},
    invalidJson: new Set(),
    slow: {},
    silent: new Set(),
    scoreboards: {},
    answers: {},
    /** The targets asked of one host, in order. */
    targetsOn: (host) => fake.requests.filter((request) => request.host === host).map((request) => request.target),
    handle({ path, query }) {
      const { host, own } = hostOf(path);
      const search = new URLSearchParams(query).toString();
      const target = `${own}${search ? `?${search}` : ''}`;
      fake.requests.push({ host, target });
      const json = (status, value) => ({ status, headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(value) });
      if (host === 'primary' && (fake.primaryStatus === 403 || fake.primaryStatus === 0)) {
        return { status: fake.primaryStatus, headers: {}, body: '' };
      }
      const site = host === 'core' ? null : /^\/apis\/(?:site\/v2|v2)\/sports\/([^/]+)\/([^/]+)\/(.+)$/.exec(own);
      const core = host === 'core' ? /^\/v2\/sports\/([^/]+)\/leagues\/([^/]+)$/.exec(own) : null;
      const [, sport, league, rest] = site ?? core ?? [];
      if (Object.hasOwn(fake.answers, target)) return json(200, fake.answers[target]);
      if (!sport) return json(404, { error: 'not found' });
      const key = leagueKeyOf(sport, league);
      const answer = (value) => {
        if (fake.silent.has(key)) return { ...json(200, value), delayMs: NEVER_MS };
        const base = fake.invalidJson.has(key)
          ? { status: 200, headers: { 'Content-Type': 'application/json' }, body: '{"events": [' }
          : json(fake.status[key] ?? 200, value);
        return fake.slow[key] ? { ...base, delayMs: fake.slow[key] } : base;
      };
      if (core) return answer(leagueInformation(fake.origin, key));
      if (rest === 'scoreboard') return answer(fake.scoreboards[key] ?? fixture(scoreboardFixture(sport)));
      if (rest === 'teams') return answer(fixture(key === 'afl' ? 'teams-afl.json' : 'teams.json'));
      if (rest === 'standings') return answer(fixture('standings.json'));
      if (rest === 'summary' && SUMMARY_BY_SPORT[sport]) return answer(fixture(SUMMARY_BY_SPORT[sport]));
      return json(404, { error: 'not found' });
    },
  };
  return fake;
}

export async function startSportsServer() {
  const fake = createSportsServer();
  const server = await serve(fake);
  return Object.assign(fake, { close: server.close, port: server.port, url: server.url });
}

await runWhenMain(import.meta.url, () => startSportsServer());
