// The leagues the sports data covers. "sport" and "league" are the two path
// segments of the service's addresses; the order of the table is the order of
// every list built from it.
const ROWS = [
  ['nfl', 'football', 'nfl', 'NFL', 'football'],
  ['college-football', 'football', 'college-football', 'NCAAF', 'football'],
  ['nba', 'basketball', 'nba', 'NBA', 'basketball'],
  ['mens-college-basketball', 'basketball', 'mens-college-basketball', 'NCAAM', 'basketball'],
  ['womens-college-basketball', 'basketball', 'womens-college-basketball', 'NCAAW', 'basketball'],
  ['wnba', 'basketball', 'wnba', 'WNBA', 'basketball'],
  ['mlb', 'baseball', 'mlb', 'MLB', 'baseball'],
  ['nhl', 'hockey', 'nhl', 'NHL', 'hockey'],
  ['soccer-fifa.world', 'soccer', 'fifa.world', 'FIFA World Cup', 'soccer'],
  ['soccer-fifa.wwc', 'soccer', 'fifa.wwc', "FIFA Women's World Cup", 'soccer'],
  ['soccer-eng.1', 'soccer', 'eng.1', 'Premier League', 'soccer'],
  ['soccer-eng.2', 'soccer', 'eng.2', 'Championship', 'soccer'],
  ['soccer-esp.1', 'soccer', 'esp.1', 'La Liga', 'soccer'],
  ['soccer-ger.1', 'soccer', 'ger.1', 'Bundesliga', 'soccer'],
  ['soccer-ita.1', 'soccer', 'ita.1', 'Serie A', 'soccer'],
  ['soccer-fra.1', 'soccer', 'fra.1', 'Ligue 1', 'soccer'],
  ['soccer-usa.1', 'soccer', 'usa.1', 'MLS', 'soccer'],
  ['soccer-usa.nwsl', 'soccer', 'usa.nwsl', 'NWSL', 'soccer'],
  ['soccer-usa.nwsl.cup', 'soccer', 'usa.nwsl.cup', 'NWSL Challenge Cup', 'soccer'],
  ['soccer-uefa.champions', 'soccer', 'uefa.champions', 'Champions League', 'soccer'],
  ['soccer-uefa.europa', 'soccer', 'uefa.europa', 'Europa League', 'soccer'],
  ['soccer-uefa.europa.conf', 'soccer', 'uefa.europa.conf', 'Conference League', 'soccer'],
  ['soccer-mex.1', 'soccer', 'mex.1', 'Liga MX', 'soccer'],
  ['soccer-ned.1', 'soccer', 'ned.1', 'Eredivisie', 'soccer'],
  ['soccer-por.1', 'soccer', 'por.1', 'Primeira Liga', 'soccer'],
  ['ufc', 'mma', 'ufc', 'UFC', 'mma'],
  ['pga', 'golf', 'pga', 'PGA Tour', 'golf'],
  ['lpga', 'golf', 'lpga', 'LPGA', 'golf'],
  ['atp', 'tennis', 'atp', 'ATP Tour', 'tennis'],
  ['wta', 'tennis', 'wta', 'WTA Tour', 'tennis'],
  ['f1', 'racing', 'f1', 'Formula 1', 'racing'],
  ['nascar', 'racing', 'nascar-premier', 'NASCAR Cup', 'racing'],
  ['indycar', 'racing', 'irl', 'IndyCar', 'racing'],
  ['rugby-180659', 'rugby', '180659', 'Six Nations', 'rugby'],
  ['rugby-164205', 'rugby', '164205', 'Rugby World Cup', 'rugby'],
  ['rugby-267979', 'rugby', '267979', 'Premiership', 'rugby'],
  ['rugby-242041', 'rugby', '242041', 'Super Rugby', 'rugby'],
  ['rugby-270559', 'rugby', '270559', 'Top 14', 'rugby'],
  ['rugby-league-3', 'rugby-league', '3', 'NRL', 'rugby-league'],
  ['afl', 'australian-football', 'afl', 'AFL', 'australian-football'],
];

/** League key -> {key, sport, league, name, category}. */
export const LeagueInfo = Object.freeze(Object.fromEntries(ROWS.map(([key, sport, league, name, category]) =>
  [key, Object.freeze({ key, sport, league, name, category })])));

export const LEAGUE_KEYS = Object.freeze(ROWS.map(([key]) => key));

export const CATEGORY_NAMES = Object.freeze({
  football: 'Football',
  basketball: 'Basketball',
  baseball: 'Baseball',
  hockey: 'Hockey',
  soccer: 'Soccer',
  mma: 'MMA & Combat',
  golf: 'Golf',
  tennis: 'Tennis',
  racing: 'Racing',
  rugby: 'Rugby Union',
  'rugby-league': 'Rugby League',
  'australian-football': 'Australian Football',
});

export const DEFAULT_LIVE_LEAGUES = Object.freeze([
  'soccer-fifa.world', 'soccer-fifa.wwc', 'nfl', 'college-football', 'nba', 'mens-college-basketball', 'mlb', 'nhl',
  'soccer-eng.1', 'soccer-uefa.champions', 'soccer-usa.1', 'soccer-usa.nwsl', 'ufc', 'rugby-180659', 'rugby-league-3',
  'afl',
]);

export const DEFAULT_UPCOMING_LEAGUES = Object.freeze([
  'soccer-fifa.world', 'soccer-fifa.wwc', 'nfl', 'college-football', 'nba', 'mens-college-basketball', 'mlb', 'nhl',
  'soccer-eng.1', 'soccer-esp.1', 'soccer-ger.1', 'soccer-ita.1', 'soccer-uefa.champions', 'soccer-usa.1',
  'soccer-usa.nwsl', 'ufc', 'f1', 'rugby-180659', 'rugby-164205', 'rugby-267979', 'rugby-242041', 'rugby-270559',
  'rugby-league-3', 'afl',
]);

/** The league's row, or null for a key not in the table. */
export function leagueInfo(key) {
  return Object.hasOwn(LeagueInfo, key) ? LeagueInfo[key] : null;
}

export function categoryName(category) {
  return Object.hasOwn(CATEGORY_NAMES, category) ? CATEGORY_NAMES[category] : category;
}

const brief = ({ key, name, sport }) => ({ id: key, name, sport });

export function allLeagues() {
  return LEAGUE_KEYS.map((key) => brief(LeagueInfo[key]));
}

export function leagueCategories() {
  const byCategory = new Map();
  for (const key of LEAGUE_KEYS) {
    const { category } = LeagueInfo[key];
    if (!byCategory.has(category)) byCategory.set(category, { id: category, name: categoryName(category), leagues: [] });
    byCategory.get(category).leagues.push(key);
  }
  return [...byCategory.values()];
}

export function leaguesOfCategory(category) {
  return LEAGUE_KEYS.filter((key) => LeagueInfo[key].category === category).map((key) => brief(LeagueInfo[key]));
}

const RUGBY_UNION = LEAGUE_KEYS.filter((key) => LeagueInfo[key].category === 'rugby');
const BY_SPORT_NAME = {
  football: ['nfl', 'college-football'],
  'american football': ['nfl', 'college-football'],
  basketball: ['nba', 'mens-college-basketball', 'wnba'],
  baseball: ['mlb'],
  hockey: ['nhl'],
  soccer: [
    'soccer-eng.1', 'soccer-eng.2', 'soccer-esp.1', 'soccer-ger.1', 'soccer-ita.1', 'soccer-fra.1', 'soccer-usa.1',
    'soccer-usa.nwsl', 'soccer-usa.nwsl.cup', 'soccer-uefa.champions', 'soccer-uefa.europa', 'soccer-uefa.europa.conf',
    'soccer-mex.1', 'soccer-ned.1', 'soccer-por.1', 'soccer-fifa.world', 'soccer-fifa.wwc',
  ],
  'rugby union': RUGBY_UNION,
  'rugby league': ['rugby-league-3'],
  'australian football': ['afl'],
  'aussie rules': ['afl'],
  afl: ['afl'],
};

/** The leagues of a free-text sport name ("Soccer", "Aussie Rules"), or none. */
export function leaguesForSportName(sportName) {
  const name = String(sportName ?? '').toLowerCase();
  return (Object.hasOwn(BY_SPORT_NAME, name) ? BY_SPORT_NAME[name] : []).map((key) => brief(LeagueInfo[key]));
}
