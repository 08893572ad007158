import { describe, expect, it } from 'vitest';
import { TEAM_CITY_PREFIXES, splitTeamName, teamNickname } from './names.js';
import { scoreChannelForTeam, shouldAutoAssign } from './scoring.js';

const bills = { name: 'Buffalo Bills', shortName: 'Bills' };
const lakers = { name: 'Los Angeles Lakers', shortName: 'LA Lakers' };
const blazers = { name: 'Portland Trail Blazers' };
const realMadrid = { name: 'Real Madrid' };
const atletico = { name: 'Atlético Madrid' };
const rangers = { name: 'Texas Rangers' };

describe('team names', () => {
  it.each([
    ['New York City FC', { city: 'New York City', nickname: 'FC' }, 'FC'],
    ['New York Knicks', { city: 'New York', nickname: 'Knicks' }, 'Knicks'],
    ['  Manchester United ', { city: 'Manchester', nickname: 'United' }, 'United'],
    ['Hamburger SV', { city: 'Hamburger', nickname: 'SV' }, 'Hamburger SV'],
    ['Boston', { city: '', nickname: 'Boston' }, 'Boston'],
    ['Crvena Zvezda Beograd', { city: 'Crvena Zvezda', nickname: 'Beograd' }, 'Crvena Zvezda Beograd'],
  ])('%s', (name, split, nickname) => {
    expect(splitTeamName(name)).toEqual(split);
    expect(teamNickname(name)).toBe(nickname);
  });

  it('tries longer places first, equal lengths in list order', () => {
    expect(TEAM_CITY_PREFIXES).toHaveLength(166);
    expect(TEAM_CITY_PREFIXES.indexOf('New York City')).toBeLessThan(TEAM_CITY_PREFIXES.indexOf('New York'));
    expect(TEAM_CITY_PREFIXES.indexOf('Saint Louis')).toBeLessThan(TEAM_CITY_PREFIXES.indexOf('Saint Paul'));
  });
});

describe('channel scores', () => {
  it.each([
    ['named exactly like the team', bills, { name: 'buffalo bills' }, 'both', 1, 'name'],
    ['alias exactly the team', bills, { name: 'US: 1234', alias: 'Buffalo Bills' }, 'both', 0.98, 'alias'],
    ['exactly the short name', bills, { name: 'BILLS' }, 'full', 0.95, 'name'],
    ['full match, noise only', bills, { name: 'Buffalo Bills HD' }, 'both', 0.98, 'name'],
    ['full match, two other words', bills, { name: 'Buffalo Bills Replay Archive HD' }, 'both', 0.88, 'name'],
    ['full match, three other words', bills, { name: 'Buffalo Bills One Two Three' }, 'both', 0.75, 'name'],
    ['full mode, full match', bills, { name: 'Buffalo Bills Live' }, 'full', 0.98, 'name'],
    ['full mode, two other words', bills, { name: 'Buffalo Bills Replay Archive' }, 'full', 0.85, 'name'],
    ['full mode, nickname and more', bills, { name: 'Bills Network Extra' }, 'full', null, null],
    ['nickname alone', bills, { name: 'Bills Zone' }, 'both', 0.89, 'nickname'],
    ['nickname, two other words', bills, { name: 'Bills Zone Extra' }, 'both', 0.69, 'nickname'],
    ['nickname and another city, mode both', bills, { name: 'Dallas Bills' }, 'both', null, null],
    ['nickname and another city, mode full', bills, { name: 'Dallas Bills' }, 'full', null, null],
    ['nickname and another city, mode nickname', bills, { name: 'Dallas Bills' }, 'nickname', 0.89, 'nickname'],
    ['a fixture with vs', bills, { name: 'Bills vs. Jets' }, 'both', 0.3, 'nickname'],
    ['a fixture with @', bills, { name: 'Jets@Bills' }, 'both', 0.3, 'nickname'],
    ['a word that only contains the nickname', bills, { name: 'Billsworth TV' }, 'both', null, null],
    ['two-word nickname', blazers, { name: 'Trail Blazers TV' }, 'both', 0.76, 'nickname'],
    ['accents are ignored', { name: 'Atlético Nacional' }, { name: 'ATLETICO NACIONAL FHD' }, 'both', 0.98, 'name'],
    ['the city of the team is no other city', lakers, { name: 'Los Angeles Lakers Extra' }, 'both', 0.98, 'name'],
    ['a place the team is named after is its own, mode both', realMadrid, { name: 'Real Madrid TV' }, 'both', 0.98, 'name'],
    ['a place the team is named after is its own, mode full', realMadrid, { name: 'Real Madrid TV' }, 'full', 0.98, 'name'],
    ['a place in the nickname is the team\'s own', rangers, { name: 'Texas Rangers HD' }, 'both', 0.98, 'name'],
    ['the other Madrid club\'s channel, mode both', atletico, { name: 'Real Madrid TV' }, 'both', null, null],
    ['the other Madrid club\'s channel, mode full', realMadrid, { name: 'Atletico Madrid Live' }, 'full', null, null],
    ['the other club named besides the team', realMadrid, { name: 'Real Madrid v Atletico Madrid' }, 'both', null, null],
  ])('%s', (_, team, channel, matchMode, score, reason) => {
    const found = scoreChannelForTeam(channel, team, { matchMode });
    if (score === null) expect(found).toBeNull();
    else expect(found).toMatchObject({ channel, score: expect.closeTo(score, 9), reason });
  });

  it('names the matched term', () => {
    expect(scoreChannelForTeam({ name: 'Bills' }, bills, {}).matchedTerm).toBe('Bills');
    expect(scoreChannelForTeam({ name: 'Trail Blazers' }, blazers, {}).matchedTerm).toBe('trail blazers');
    expect(scoreChannelForTeam({ name: 'Buffalo Bills UK' }, bills, {}).matchedTerm).toBe('Buffalo Bills');
  });
});

describe('auto-assign', () => {
  it.each([
    ['no candidates', [], false],
    ['0.9 over 0.75: gap below 0.2', [0.9, 0.75], false],
    ['0.92 over 0.7', [0.92, 0.7], true],
    ['0.85 over 0.65: a gap of exactly 0.2', [0.85, 0.65], true],
    ['0.96 over 0.95: sure enough alone', [0.96, 0.95], true],
    ['a single 0.81', [0.81], false],
    ['a single 0.82', [0.82], true],
  ])('%s', (_, scores, expected) => {
    expect(shouldAutoAssign(scores.map((score) => ({ score })))).toBe(expected);
  });
});
