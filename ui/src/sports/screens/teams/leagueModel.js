// The Leagues tab's arithmetic: sports and their leagues, the division of a
// team in the Teams view, and the days of the date rail and calendar.
const words = (text) => text.split(', ');
const KEYWORDS = {
  nhl: [
    ['Atlantic Division', words('bruins, sabres, red wings, panthers, canadiens, senators, lightning, maple leafs, leafs')],
    ['Metropolitan Division', words('hurricanes, blue jackets, devils, islanders, rangers, flyers, penguins, capitals')],
    ['Central Division', words('blackhawks, avalanche, stars, wild, predators, blues, utah, mammoth, jets')],
    ['Pacific Division', words('ducks, flames, oilers, kings, sharks, kraken, canucks, golden knights, knights')],
  ],
  mlb: [
    ['AL East', words('orioles, red sox, yankees, rays, blue jays')],
    ['AL Central', words('white sox, guardians, tigers, royals, twins')],
    ['AL West', words("astros, angels, athletics, a's, mariners, rangers")],
    ['NL East', words('braves, marlins, mets, phillies, nationals')],
    ['NL Central', words('cubs, reds, brewers, pirates, cardinals')],
    ['NL West', words('diamondbacks, d-backs, rockies, dodgers, padres, giants')],
  ],
  nba: [
    ['Southeast Division', words('hawks, hornets, heat, magic, wizards')],
    // "nets" is also inside "hornets".
    ['Atlantic Division', ['celtics', (text) => !text.includes('hornets') && (text.includes('brooklyn') || /\bnets\b/.test(text)), 'knicks', '76ers', 'raptors']],
    ['Central Division', words('bulls, cavaliers, pistons, pacers, bucks')],
    ['Northwest Division', words('nuggets, timberwolves, thunder, trail blazers, blazers, jazz')],
    ['Pacific Division', words('warriors, clippers, lakers, suns, kings')],
    ['Southwest Division', words('mavericks, rockets, grizzlies, pelicans, spurs')],
  ],
  nfl: [
    ['AFC East', words('bills, dolphins, patriots, jets')],
    ['AFC North', words('ravens, bengals, browns, steelers')],
    ['AFC South', words('texans, colts, jaguars, titans')],
    ['AFC West', words('broncos, chiefs, raiders, chargers')],
    ['NFC East', words('cowboys, giants, eagles, commanders')],
    ['NFC North', words('bears, lions, packers, vikings')],
    ['NFC South', words('falcons, panthers, saints, buccaneers, bucs')],
    ['NFC West', words('cardinals, rams, 49ers, seahawks')],
  ],
};

const table = (rows) => rows.map(([name, list]) => [name, list.split(' ')]);
const ABBREVIATIONS = {
  nfl: table([
    ['AFC East', 'BUF MIA NE NYJ NY'], ['AFC North', 'BAL CIN CLE PIT'], ['AFC South', 'HOU IND JAX JAC TEN'],
    ['AFC West', 'DEN KC LV LVR LAC'], ['NFC East', 'DAL NYG PHI WAS WSH'], ['NFC North', 'CHI DET GB MIN'],
    ['NFC South', 'ATL CAR NO TB'], ['NFC West', 'ARI LAR LA SF SEA'],
  ]),
  nba: table([
    ['Atlantic Division', 'BOS BKN NYK NY PHI TOR'], ['Central Division', 'CHI CLE DET IND MIL'],
    ['Southeast Division', 'ATL CHA MIA ORL WAS WSH'], ['Northwest Division', 'DEN MIN OKC POR UTA UT'],
    ['Pacific Division', 'GSW GS LAC LAL PHX PHO SAC'], ['Southwest Division', 'DAL HOU MEM NOP NO SAS SA'],
  ]),
  mlb: table([
    ['AL East', 'BAL BOS NYY NY TB TOR'], ['AL Central', 'CWS CHW SOX CLE DET KC MIN'],
    ['AL West', 'HOU LAA ANG OAK ATH SEA TEX'], ['NL East', 'ATL MIA NYM PHI WAS WSH'],
    ['NL Central', 'CHC CIN MIL PIT STL'], ['NL West', 'ARI COL LAD SD SF'],
  ]),
  nhl: table([
    ['Atlantic Division', 'BOS BUF DET FLA MTL OTT TB TOR'], ['Metropolitan Division', 'CAR CBJ NJD NYI NYR PHI PIT WSH WAS'],
    ['Central Division', 'ARI CHI COL DAL MIN NSH STL WPG UTA UTAH UT MAM UM'], ['Pacific Division', 'ANA CGY EDM LAK LA SJS SEA VAN VGK'],
  ]),
};
const TEAM_IDS = {
  nba: table([
    ['Southeast Division', '1 14 19 27 30'], ['Atlantic Division', '2 17 18 20 28'], ['Southwest Division', '3 6 10 24 29'],
    ['Central Division', '4 5 8 11 15'], ['Northwest Division', '7 16 22 25 26'], ['Pacific Division', '9 12 13 21 23'],
  ]),
  mlb: table([
    ['AL East', '1 2 10 14 30'], ['AL West', '3 11 12 13 18'], ['AL Central', '4 5 6 7 9'],
    ['NL Central', '8 16 17 23 24'], ['NL East', '15 20 21 22 28'], ['NL West', '19 25 26 27 29'],
  ]),
  nfl: table([
    ['NFC South', '1 17 27 30'], ['AFC East', '2 14 16 19'], ['NFC North', '3 8 9 15'], ['AFC North', '4 5 22 33'],
    ['NFC East', '6 18 21 29'], ['AFC West', '7 13 20 23'], ['AFC South', '10 11 12 28'], ['NFC West', '24 25 26 34'],
  ]),
  nhl: table([
    ['Metropolitan Division', '1 2 3 4 5 11 14 29'], ['Atlantic Division', '6 7 8 9 10 12 13 16'],
    ['Central Division', '15 17 18 21 25 27 28 30 31 32 54 68 129764'], ['Pacific Division', '19 20 22 23 24 26 52 53'],
  ]),
};
export const DIVISION_ORDER = [
  'Atlantic Division', 'Central Division', 'Southeast Division', 'Northwest Division', 'Pacific Division',
  'Southwest Division', 'AFC East', 'AFC North', 'AFC South', 'AFC West', 'NFC East', 'NFC North', 'NFC South',
  'NFC West', 'AL East', 'AL Central', 'AL West', 'NL East', 'NL Central', 'NL West', 'Metropolitan Division',
];
export const ALL_TEAMS = 'All Teams';
const BARE_DIVISIONS = ['pacific', 'atlantic', 'central', 'southeast', 'southwest', 'northwest', 'metropolitan'];

const pick = (rows, test) => (rows ?? []).find(([, list]) => list.some(test))?.[0];

function normaliseDivision(name) {
  const text = String(name ?? '').trim();
  if (!text || text.toLowerCase() === 'all teams') return ALL_TEAMS;
  const lower = text.toLowerCase();
  if (BARE_DIVISIONS.includes(lower)) return `${lower[0].toUpperCase()}${lower.slice(1)} Division`;
  return text;
}

/** The Teams view's division of a team of the league; "All Teams" when nothing places it. */
export function teamDivision(leagueKey, team) {
  const key = String(leagueKey ?? '').toLowerCase();
  const text = [team?.location, team?.name, team?.shortName].filter(Boolean).join(' ').toLowerCase();
  const code = String(team?.abbreviation || team?.shortName || '').toUpperCase();
  const id = team?.id === undefined || team?.id === null ? '' : String(team.id);
  const found = pick(KEYWORDS[key], (keyword) => (typeof keyword === 'function' ? keyword(text) : text.includes(keyword)))
    ?? (code ? pick(ABBREVIATIONS[key], (abbreviation) => abbreviation === code) : undefined)
    ?? pick(TEAM_IDS[key], (teamId) => teamId === id)
    ?? /\bin\s+([a-z0-9\s]+)$/i.exec(String(team?.standingSummary ?? ''))?.[1];
  return normaliseDivision(found);
}

function divisionPlace(a, b) {
  if (a === ALL_TEAMS || b === ALL_TEAMS) return (a === ALL_TEAMS) - (b === ALL_TEAMS);
  const [ia, ib] = [DIVISION_ORDER.indexOf(a), DIVISION_ORDER.indexOf(b)];
  if (ia >= 0 && ib >= 0) return ia - ib;
  if (ia >= 0 || ib >= 0) return ia >= 0 ? -1 : 1;
  return a.localeCompare(b);
}

/** The teams in their divisions, in division order, "All Teams" last: [{name, teams}]. */
export function groupTeamsByDivision(leagueKey, teams) {
  const groups = new Map();
  for (const team of teams) {
    const name = teamDivision(leagueKey, team);
    if (!groups.has(name)) groups.set(name, []);
    groups.get(name).push(team);
  }
  return [...groups.keys()].sort(divisionPlace).map((name) => ({ name, teams: groups.get(name) }));
}

/** Teams whose name, short name, abbreviation or location holds the text, case ignored. */
export function filterTeams(teams, text) {
  const wanted = String(text ?? '').trim().toLowerCase();
  if (!wanted) return teams;
  return teams.filter((team) => [team.name, team.shortName, team.abbreviation, team.location]
    .some((field) => String(field ?? '').toLowerCase().includes(wanted)));
}

export const INDIVIDUAL_LEAGUES = new Set(['ufc', 'pga', 'lpga', 'atp', 'wta', 'f1', 'nascar', 'indycar']);
const SPORT_FIRST = ['football', 'basketball', 'baseball', 'hockey', 'soccer'];

/** The sports of the leagues: the five big ones first, the others in order of first appearance. */
export function sportsOf(leagues) {
  const seen = [...new Set(leagues.map((league) => league.sport).filter(Boolean))];
  return [...SPORT_FIRST.filter((sport) => seen.includes(sport)), ...seen.filter((sport) => !SPORT_FIRST.includes(sport))];
}

const startMs = (event) => new Date(event?.startTime).getTime();
const sameDay = (a, b) => a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();

/** The games of the local day, by start time, at most 50. */
export function gamesOfDay(events, day) {
  return events.filter((event) => sameDay(new Date(event.startTime), day))
    .sort((a, b) => startMs(a) - startMs(b)).slice(0, 50);
}

export const startOfDay = (date) => new Date(date.getFullYear(), date.getMonth(), date.getDate());
export const addDays = (date, days) => new Date(date.getFullYear(), date.getMonth(), date.getDate() + days);
export const isSameDay = sameDay;

/** The anchor of the date rail once `selected` is chosen: kept while within 3 days, else the selected day. */
export function railAnchor(anchor, selected) {
  const distance = Math.round((startOfDay(selected) - startOfDay(anchor)) / 86_400_000);
  return Math.abs(distance) > 3 ? startOfDay(selected) : anchor;
}

/** The calendar's days for a month: Sunday first, whole weeks, the neighbours' days filling the edges. */
export function monthGrid(month) {
  const first = new Date(month.getFullYear(), month.getMonth(), 1);
  const days = new Date(month.getFullYear(), month.getMonth() + 1, 0).getDate();
  const cells = Math.max(7, Math.ceil((first.getDay() + days) / 7) * 7);
  return Array.from({ length: cells }, (_, i) => {
    const date = addDays(first, i - first.getDay());
    return { date, inMonth: date.getMonth() === first.getMonth() };
  });
}

/** Whether every team of the standings has neither a win nor a loss. */
export function isPreseason(groups) {
  const teams = groups.flatMap((group) => group.teams ?? []);
  return teams.length > 0 && teams.every((team) => !team.wins && !team.losses);
}
