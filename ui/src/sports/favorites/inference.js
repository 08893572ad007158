// Which league a team belongs to when a record does not say: team ids are
// unique only within a league, so a favourite without one cannot be trusted.

const LOGO_LEAGUES = new Set(['nba', 'nfl', 'mlb', 'nhl', 'wnba', 'afl']);

// First row wins when a name occurs in two rows.
const KNOWN_TEAM_NAMES = [
  ['nba', [
    'atlanta hawks', 'boston celtics', 'brooklyn nets', 'charlotte hornets', 'chicago bulls', 'cleveland cavaliers',
    'dallas mavericks', 'denver nuggets', 'detroit pistons', 'golden state warriors', 'houston rockets',
    'indiana pacers', 'la clippers', 'los angeles clippers', 'los angeles lakers', 'memphis grizzlies', 'miami heat',
    'milwaukee bucks', 'minnesota timberwolves', 'new orleans pelicans', 'new york knicks', 'oklahoma city thunder',
    'orlando magic', 'philadelphia 76ers', 'phoenix suns', 'portland trail blazers', 'sacramento kings',
    'san antonio spurs', 'toronto raptors', 'utah jazz', 'washington wizards', 'nuggets', 'celtics', 'lakers',
    'warriors', 'bulls', 'knicks', '76ers', 'sixers', 'bucks', 'clippers', 'mavericks', 'mavs', 'grizzlies',
    'pelicans', 'timberwolves', 'trail blazers', 'blazers', 'wizards', 'pacers', 'cavaliers', 'cavs', 'raptors',
  ]],
  ['nfl', [
    'arizona cardinals', 'atlanta falcons', 'baltimore ravens', 'buffalo bills', 'carolina panthers', 'chicago bears',
    'cincinnati bengals', 'cleveland browns', 'dallas cowboys', 'denver broncos', 'detroit lions', 'green bay packers',
    'houston texans', 'indianapolis colts', 'jacksonville jaguars', 'kansas city chiefs', 'las vegas raiders',
    'los angeles chargers', 'los angeles rams', 'miami dolphins', 'minnesota vikings', 'new england patriots',
    'new orleans saints', 'new york giants', 'new york jets', 'philadelphia eagles', 'pittsburgh steelers',
    'san francisco 49ers', 'seattle seahawks', 'tampa bay buccaneers', 'tennessee titans', 'washington commanders',
    'broncos', 'chiefs', 'packers', 'cowboys', 'steelers', '49ers', 'niners', 'seahawks', 'bills', 'dolphins',
    'ravens', 'bengals', 'browns', 'buccaneers', 'bucs', 'titans', 'raiders', 'chargers', 'commanders', 'patriots',
  ]],
  ['mlb', [
    'arizona diamondbacks', 'atlanta braves', 'baltimore orioles', 'boston red sox', 'chicago cubs',
    'chicago white sox', 'cincinnati reds', 'cleveland guardians', 'colorado rockies', 'detroit tigers',
    'houston astros', 'kansas city royals', 'los angeles angels', 'los angeles dodgers', 'miami marlins',
    'milwaukee brewers', 'minnesota twins', 'new york mets', 'new york yankees', 'oakland athletics',
    'philadelphia phillies', 'pittsburgh pirates', 'san diego padres', 'san francisco giants', 'seattle mariners',
    'st. louis cardinals', 'st louis cardinals', 'tampa bay rays', 'texas rangers', 'toronto blue jays',
    'washington nationals', 'yankees', 'red sox', 'dodgers', 'cubs', 'braves', 'mets', 'phillies', 'astros',
    'mariners', 'white sox', 'guardians', 'blue jays', 'diamondbacks', 'd-backs',
  ]],
  ['nhl', [
    'anaheim ducks', 'arizona coyotes', 'boston bruins', 'buffalo sabres', 'calgary flames', 'carolina hurricanes',
    'chicago blackhawks', 'colorado avalanche', 'columbus blue jackets', 'dallas stars', 'detroit red wings',
    'edmonton oilers', 'florida panthers', 'los angeles kings', 'minnesota wild', 'montreal canadiens',
    'nashville predators', 'new jersey devils', 'new york islanders', 'new york rangers', 'ottawa senators',
    'philadelphia flyers', 'pittsburgh penguins', 'san jose sharks', 'seattle kraken', 'st. louis blues',
    'st louis blues', 'tampa bay lightning', 'toronto maple leafs', 'utah hockey club', 'utah mammoth',
    'vancouver canucks', 'vegas golden knights', 'washington capitals', 'winnipeg jets', 'canadiens', 'habs',
    'maple leafs', 'leafs', 'bruins', 'blackhawks', 'red wings', 'penguins', 'flyers', 'capitals', 'lightning',
    'hurricanes', 'canes', 'devils', 'islanders', 'sabres', 'blue jackets', 'avalanche', 'avs', 'kraken', 'canucks',
    'golden knights',
  ]],
  ['wnba', [
    'atlanta dream', 'chicago sky', 'connecticut sun', 'dallas wings', 'indiana fever', 'las vegas aces',
    'los angeles sparks', 'minnesota lynx', 'new york liberty', 'phoenix mercury', 'seattle storm',
    'washington mystics', 'golden state valkyries', 'valkyries',
  ]],
  ['afl', [
    'adelaide crows', 'brisbane lions', 'carlton blues', 'collingwood magpies', 'essendon bombers',
    'fremantle dockers', 'geelong cats', 'gold coast suns', 'greater western sydney giants', 'hawthorn hawks',
    'melbourne demons', 'north melbourne kangaroos', 'port adelaide power', 'richmond tigers', 'st kilda saints',
    'sydney swans', 'west coast eagles', 'western bulldogs',
  ]],
  ['soccer-eng.1', [
    'arsenal', 'aston villa', 'bournemouth', 'brentford', 'brighton & hove albion', 'brighton', 'chelsea',
    'crystal palace', 'everton', 'fulham', 'ipswich town', 'ipswich', 'leicester city', 'leicester', 'liverpool',
    'manchester city', 'man city', 'manchester united', 'man utd', 'newcastle united', 'newcastle',
    'nottingham forest', 'southampton', 'tottenham hotspur', 'tottenham', 'west ham united', 'west ham',
    'wolverhampton wanderers', 'wolves',
  ]],
  ['soccer-esp.1', [
    'real madrid', 'barcelona', 'fc barcelona', 'atletico madrid', 'atlético madrid', 'sevilla', 'valencia',
    'villarreal', 'real betis', 'real sociedad', 'athletic bilbao', 'athletic club',
  ]],
  ['soccer-ger.1', [
    'bayern munich', 'fc bayern', 'bayern', 'borussia dortmund', 'dortmund', 'bayer leverkusen', 'leverkusen',
    'rb leipzig', 'leipzig', 'eintracht frankfurt', 'vfb stuttgart',
  ]],
  ['soccer-ita.1', [
    'juventus', 'inter milan', 'internazionale', 'ac milan', 'napoli', 'as roma', 'lazio', 'atalanta', 'fiorentina',
  ]],
  ['soccer-fra.1', [
    'paris saint-germain', 'paris saint germain', 'psg', 'marseille', 'olympique marseille', 'lyon',
    'olympique lyonnais', 'monaco', 'as monaco', 'lille',
  ]],
  ['soccer-usa.1', [
    'inter miami', 'inter miami cf', 'la galaxy', 'lafc', 'los angeles fc', 'seattle sounders', 'atlanta united',
    'columbus crew', 'new york red bulls', 'new york city fc', 'nycfc', 'philadelphia union',
  ]],
];

const LEAGUE_BY_NAME = new Map();
for (const [league, names] of KNOWN_TEAM_NAMES) {
  for (const name of names) if (!LEAGUE_BY_NAME.has(name)) LEAGUE_BY_NAME.set(name, league);
}

/** A league key as stored: trimmed, lower case; '' for none. */
export const leagueKey = (value) => (typeof value === 'string' ? value.trim().toLowerCase() : '');

const normalisedName = (name) => String(name).toLowerCase().trim().replace(/\s+/g, ' ').replace(/\u2019/g, "'");

function logoLeague(logo) {
  let path;
  try {
    path = new URL(String(logo)).pathname.toLowerCase();
  } catch {
    return '';
  }
  const segment = /\/teamlogos\/([^/]+)\//.exec(path)?.[1] ?? '';
  return LOGO_LEAGUES.has(segment) ? segment : '';
}

/** The league of a team or favourite: {leagueId?, confidence}; never throws. */
export function inferTeamLeague(team) {
  if (!team) return { confidence: 'unknown' };
  const explicit = leagueKey(team.leagueId);
  if (explicit) return { leagueId: explicit, confidence: 'explicit' };
  if (team.logo) {
    const fromLogo = logoLeague(team.logo);
    if (fromLogo) return { leagueId: fromLogo, confidence: 'logo' };
  }
  if (team.name) {
    const byName = LEAGUE_BY_NAME.get(normalisedName(team.name));
    if (byName) return { leagueId: byName, confidence: 'exact-name' };
  }
  return { confidence: 'unknown' };
}

/** Only the inferred league key, or undefined. */
export const teamLeagueOf = (team) => inferTeamLeague(team).leagueId;
