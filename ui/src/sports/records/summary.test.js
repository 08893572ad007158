import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fixture } from '../../../../tests/fakes/sports_server.mjs';
import { gameSummaryOf } from './summary.js';

describe('gameSummaryOf', () => {
  it('reads a soccer summary: key-event goals, lineup columns, game info', () => {
    const summary = gameSummaryOf(fixture('summary-soccer.json'));
    expect(summary).toMatchObject({
      id: '710001', status: 'finished', statusDetail: 'FT', attendance: 41000, officials: ['Ref One'],
      venue: { name: 'Loop Park', city: 'Loopville' }, broadcasts: ['Loop Football'],
    });
    expect(summary.matchEvents).toBeUndefined();
    // The scoring plays list is empty: the goal comes from the key events, its score from the text.
    expect(summary.scoringPlays).toEqual([{
      id: 'k2', period: 'Half', clock: "23'", text: 'Goal! Team A 1, Team B 0. Ann Striker header.', homeScore: 0,
      awayScore: 1, scoringType: 'Goal', teamId: '10',
    }]);
    const { awayTeam, homeTeam } = summary;
    expect(homeTeam).toMatchObject({ id: '20', name: 'Team B', score: 0, record: '5-2-1', statistics: [], playerStats: [] });
    expect(awayTeam).toMatchObject({ id: '10', shortName: 'TA', score: 1, logo: 'http://127.0.0.1:9/logos/ta.png' });
    expect(awayTeam.statistics).toEqual([
      { label: 'Possession', displayValue: '55%' },
      { label: 'totalShots', displayValue: '9' },
      { label: 'SOT', displayValue: '4' },
    ]);
    const [starters, subs] = awayTeam.playerStats;
    expect(starters).toMatchObject({ name: 'starters', text: 'Starting Lineup — 4-3-3', labels: ['G', 'RC', 'zzz'], descriptions: ['Goals', 'Red Cards', 'zzz'] });
    expect(starters.athletes).toEqual([{ athleteId: 'p1', name: '[Fo] Ann Striker', headshot: undefined, jersey: '9', stats: ['1', '0', '2'] }]);
    expect(subs).toMatchObject({ name: 'subs', text: 'Substitutes' });
    expect(subs.athletes[0]).toMatchObject({ name: '[SUB] Ben Bench', stats: ['0', '-', '-'] });
  });

  it('reads Australian football plays: a rushed behind, typed and untyped scores', () => {
    const summary = gameSummaryOf(fixture('summary-afl.json'));
    expect(summary).toMatchObject({ status: 'live', homeTeam: { score: 30 }, awayTeam: { score: 0 } });
    expect(summary.scoringPlays.map((p) => [p.id, p.text, p.scoringType, p.period, p.clock, p.homeScore, p.awayScore])).toEqual([
      ['a1', 'Rushed Behind', 'Behind', 'Q1', '12:01', 1, 0],
      ['a3', 'Goal to Sydney', 'Goal', 'Q2', '3:10', 7, 0],
      ['a5', 'Mark and score', '+6 pts', '', '', 0, 0],
    ]);
  });

  it('reads a rugby summary: lineups without stats and match details', () => {
    const summary = gameSummaryOf(fixture('summary-rugby.json'));
    const [starting, bench] = summary.homeTeam.playerStats;
    expect(starting).toMatchObject({ name: 'starting-xv', text: 'Starting XV', labels: [], descriptions: [] });
    expect(starting.athletes.map((a) => a.name)).toEqual(['(C) [FH] Finn Half', '[Wing] Joe Wing']);
    expect(starting.athletes[1]).toMatchObject({ subbedOut: true, stats: [] });
    expect(bench.athletes).toEqual([expect.objectContaining({ name: 'Ned Bench', subbedIn: true })]);
    expect(summary.awayTeam.playerStats).toEqual([]);
    expect(summary.matchEvents).toEqual([
      { id: 'd1', type: 'Try', period: '1st Half', clock: "12'", text: 'Try — J. Wing', homeScore: 5, awayScore: 0, teamId: '1', isScoring: true },
      { id: '7', type: 'Penalty Goal', period: '2', clock: '', text: 'Penalty Goal', homeScore: 8, awayScore: 7, teamId: '', isScoring: true },
      { id: '3', type: 'Yellow Card', period: 'Half 3', clock: '', text: 'Yellow Card — Sam Sinbin, T. Two', homeScore: 0, awayScore: 0, teamId: '', isScoring: false },
    ]);
  });

  it('reads American football: scoring plays of the drives, box score groups, win probability', () => {
    const summary = gameSummaryOf(fixture('summary-football.json'));
    expect(summary.scoringPlays).toEqual([
      { id: 'p2', period: 'Q1', clock: '8:12', text: 'Pass to the end zone', homeScore: 7, awayScore: 0, scoringType: 'Touchdown', teamId: '12' },
      { id: 'p3', period: '2nd Quarter', clock: '', text: 'Field goal good', homeScore: 7, awayScore: 3, scoringType: 'Field Goal Good', teamId: '7' },
    ]);
    expect(summary.broadcasts).toEqual(['Loop Sports', 'Channel Nine', 'Stream Nine']);
    expect(summary.homeTeam).toMatchObject({ record: '9-3', statistics: [{ label: '1st Downs', displayValue: '14' }] });
    expect(summary.homeTeam.playerStats).toEqual([
      { name: 'passing', text: 'Ridge Bears Passing', labels: ['C/ATT', 'YDS'], descriptions: ['Completions / attempts', 'Yards'],
        athletes: [{ athleteId: 'q1', name: 'Quinn Back', headshot: 'http://127.0.0.1:9/h/q1.png', jersey: '12', stats: ['12/20', '180'] }] },
      { name: 'playerStats', text: 'Player Stats', labels: [], descriptions: undefined,
        athletes: [{ athleteId: '', name: 'Unknown', headshot: undefined, jersey: undefined, stats: [] }] },
    ]);
    expect(summary.awayTeam.statistics).toEqual([]);
    expect(summary.winProbability).toEqual([{ playId: 'p2', homeWinPercentage: 0.61 }]);
    expect(summary.venue).toBeUndefined();
  });

  it('takes a non-empty scoring plays list as it is, and gives null without a header', () => {
    const answer = fixture('summary-football.json');
    answer.scoringPlays = [{ id: 's1', period: 3, clock: { displayValue: '1:00' }, homeScore: '14', scoringType: { abbreviation: 'TD' }, team: { id: '12' } }];
    expect(gameSummaryOf(answer).scoringPlays).toEqual([
      { id: 's1', period: 'Q3', clock: '1:00', text: '', homeScore: 14, awayScore: 0, scoringType: 'TD', teamId: '12' },
    ]);
    expect(gameSummaryOf({})).toBeNull();
    expect(gameSummaryOf(null)).toBeNull();
  });
});

describe('loadGameSummary', () => {
  let served;
  let sports;
  beforeEach(async () => {
    vi.resetModules();
    const { installSportsFake } = await import('../client/testing.js');
    served = installSportsFake();
    sports = await import('../index.js');
  });
  afterEach(() => served.restore());

  it('asks the summary address of the league and reads the answer', async () => {
    const summary = await sports.loadGameSummary('401001', 'nfl');
    expect(summary.title).toBe('Harbor Gulls at Ridge Bears');
    expect(served.fake.targetsOn('primary')).toEqual(['/apis/site/v2/sports/football/nfl/summary?event=401001']);
    expect(await sports.loadGameSummary('1', 'cricket')).toBeNull();
    served.fake.status.nba = 500;
    expect(await sports.loadGameSummary('1', 'nba')).toBeNull();
  });
});
