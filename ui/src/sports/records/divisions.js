// The divisions of the four leagues whose standings are regrouped: a team is
// found by its id first, then by its abbreviation. Each league's entries are
// in its division order.
const table = (rows) => rows.map(([name, abbreviations, ids]) => ({ name, abbreviations: abbreviations.split(' '), ids: ids.split(' ') }));

export const DIVISIONS = {
  nfl: table([
    ['AFC East', 'BUF MIA NE NYJ', '2 15 17 20'],
    ['AFC North', 'BAL CIN CLE PIT', '33 4 5 23'],
    ['AFC South', 'HOU IND JAX JAC TEN', '34 11 30 10'],
    ['AFC West', 'DEN KC LV LVR LAC', '7 12 13 24'],
    ['NFC East', 'DAL NYG PHI WAS WSH', '6 19 21 28'],
    ['NFC North', 'CHI DET GB MIN', '3 8 9 16'],
    ['NFC South', 'ATL CAR NO TB', '1 29 18 27'],
    ['NFC West', 'ARI LAR SF SEA', '22 14 25 26'],
  ]),
  mlb: table([
    ['AL East', 'BAL BOS NYY TB TOR', '1 2 10 30 14'],
    ['AL Central', 'CHW CWS CLE DET KC MIN', '4 5 6 7 9'],
    ['AL West', 'ATH OAK HOU LAA SEA TEX', '11 18 3 12 13'],
    ['NL East', 'ATL MIA NYM PHI WSH WAS', '15 28 21 22 20'],
    ['NL Central', 'CHC CIN MIL PIT STL', '16 17 8 23 24'],
    ['NL West', 'ARI COL LAD SD SF', '29 27 19 25 26'],
  ]),
  nba: table([
    ['Atlantic', 'BOS BKN NJN NY NYK PHI TOR', '2 17 18 20 28'],
    ['Central', 'CHI CLE DET IND MIL', '4 5 8 11 15'],
    ['Southeast', 'ATL CHA CHH MIA ORL WAS WSH', '1 30 14 19 27'],
    ['Northwest', 'DEN MIN OKC POR UTAH UTA', '7 16 25 22 26'],
    ['Pacific', 'GS GSW LAC LAL PHX PHO SAC', '9 12 13 21 23'],
    ['Southwest', 'DAL HOU MEM NO NOP SA SAS', '6 10 29 3 24'],
  ]),
  nhl: table([
    ['Atlantic', 'BOS BUF DET FLA MTL MON OTT TB TBL TOR', '1 2 5 26 10 14 20 21'],
    ['Metropolitan', 'CAR CBJ NJ NJD NYI NYR PHI PIT WSH WAS', '7 29 11 12 13 15 16 23'],
    ['Central', 'CHI COL DAL MIN NSH STL UTA WPG', '4 17 9 30 27 19 129764 28'],
    ['Pacific', 'ANA CGY EDM LA LAK SJ SJS SEA VGK VEG VAN', '25 3 6 8 18 124292 37 22'],
  ]),
};

/** The division of a team of the league, or undefined. */
export function divisionOf(leagueKey, teamId, abbreviation) {
  const divisions = Object.hasOwn(DIVISIONS, leagueKey) ? DIVISIONS[leagueKey] : null;
  if (!divisions) return undefined;
  const id = teamId === undefined || teamId === null ? '' : String(teamId);
  return (divisions.find((d) => d.ids.includes(id)) ?? divisions.find((d) => d.abbreviations.includes(abbreviation)))?.name;
}
