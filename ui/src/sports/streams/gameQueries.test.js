import { describe, expect, it } from 'vitest';
import { COLLEGE_SCHOOL_NAMES, analyseTeamName, collegeSchoolName, gameSearchLabel, gameSearchQueries } from './gameQueries.js';

describe('team name analysis', () => {
  it.each([
    ['Los_Angeles.Lakers', { fullName: 'Los Angeles Lakers', city: 'Los Angeles', nickname: 'Lakers', coreTerms: ['Los', 'Angeles', 'Lakers'] }],
    ['FC Barcelona', { fullName: 'FC Barcelona', city: 'Barcelona', nickname: 'FC', coreTerms: ['Barcelona'] }],
    ['Inter Miami CF', { fullName: 'Inter Miami CF', city: 'Miami', nickname: 'Inter', coreTerms: ['Inter', 'Miami'] }],
    ['Chelsea', { fullName: 'Chelsea', city: 'Chelsea', nickname: '', coreTerms: ['Chelsea'] }],
    ['Hamburger SV', { fullName: 'Hamburger SV', city: 'Hamburger', nickname: 'SV', coreTerms: ['Hamburger'] }],
    ['Manchester City FC', { fullName: 'Manchester City FC', city: 'Manchester', nickname: 'City', coreTerms: ['Manchester'] }],
  ])('%s', (name, expected) => {
    expect(analyseTeamName(name)).toEqual(expected);
  });

  it.each([
    ['Ohio State Buckeyes', 'Ohio State'],
    ['Texas A&M Aggies (TAMU)', 'Texas A&M'],
    ['ohio bobcats', 'Ohio'],
    ['Gonzaga', 'Gonzaga'],
    ['Gonzaga Bulldogs', 'Gonzaga'],
  ])('school of %s', (name, school) => {
    expect(collegeSchoolName(name)).toBe(school);
  });

  it('tries longer school names first', () => {
    expect(COLLEGE_SCHOOL_NAMES).toHaveLength(68);
    expect(COLLEGE_SCHOOL_NAMES.indexOf('Michigan State')).toBeLessThan(COLLEGE_SCHOOL_NAMES.indexOf('Michigan'));
  });
});

describe('game search texts', () => {
  it.each([
    ['a pro game', ['Boston Celtics', 'Los Angeles Lakers', 'nba'], [
      'Boston Los Angeles', 'Los Angeles Boston', 'Celtics Lakers', 'Lakers Celtics', 'Boston Lakers', 'Los Angeles Celtics',
      'Boston Celtics Los Angeles Lakers',
    ]],
    ['names with underscores and dots', ['Kansas_City.Chiefs', 'Green-Bay Packers', 'nfl'], [
      'Kansas City Green Bay', 'Green Bay Kansas City', 'Chiefs Packers', 'Packers Chiefs', 'Kansas City Packers', 'Green Bay Chiefs',
      'Kansas Chiefs Green Bay Packers',
    ]],
    ['a college game', ['Ohio State Buckeyes', 'Michigan Wolverines', 'college-football'], [
      'Ohio State Michigan', 'Michigan Ohio State', 'Ohio State Buckeyes Michigan Wolverines',
    ]],
    ['a fight card by its title alone', ['A', 'B', 'ufc', ' UFC 300: Pereira vs Hill '], ['UFC 300: Pereira vs Hill']],
    ['an individual league without a title goes by the names', ['Max Verstappen', 'Lando Norris', 'f1'], [
      'Max Lando', 'Lando Max', 'Verstappen Norris', 'Norris Verstappen', 'Max Norris', 'Lando Verstappen', 'Max Verstappen Lando Norris',
      'Lando Norris Max Verstappen',
    ]],
    ['one-word names', ['X', 'Y', 'nba'], ['X Y', 'Y X']],
    ['nothing to pair: the names as they are', ['Lakers', '', 'nba'], ['Lakers']],
  ])('%s', (_, args, expected) => {
    expect(gameSearchQueries(...args)).toEqual(expected);
  });

  it.each([
    ['a fight card', ['A', 'B', 'ufc', 'UFC 300'], 'UFC 300'],
    ['one team: its city', ['Boston Celtics', null, 'nba'], 'Boston'],
    ['one team without a city', ['Arsenal', undefined, 'soccer-eng.1'], 'Arsenal'],
    ['a college game', ['Ohio State Buckeyes', 'Michigan Wolverines', 'college-football'], 'Ohio State Michigan'],
    ['a pro game', ['Boston Celtics', 'Los Angeles Lakers', 'nba'], 'Boston Los Angeles'],
  ])('label of %s', (_, args, label) => {
    expect(gameSearchLabel(...args)).toBe(label);
  });
});
