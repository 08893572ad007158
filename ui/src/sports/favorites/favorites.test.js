// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { MemoryStorage } from '../../test/memoryStorage.js';
import { inferTeamLeague } from './inference.js';
import { SPORTS_FAVORITES_STORAGE_KEY, createSportsFavoritesStore } from './store.js';

function openStore(stored) {
  const storage = new MemoryStorage();
  if (stored !== undefined) {
    storage.setItem(SPORTS_FAVORITES_STORAGE_KEY, typeof stored === 'string' ? stored : JSON.stringify(stored));
  }
  let clock = 1000;
  const store = createSportsFavoritesStore({ storage, now: () => clock++ });
  const saved = () => JSON.parse(storage.getItem(SPORTS_FAVORITES_STORAGE_KEY));
  return { store, state: () => store.getState(), saved };
}

const celtics = { id: '2', name: 'Boston Celtics', leagueId: 'nba' };
const mystery = { id: '77', name: 'Mystery Club' };

describe('league inference', () => {
  it.each([
    ['no team', null, { confidence: 'unknown' }],
    ['explicit league, trimmed and lower-cased', { leagueId: '  Soccer-ENG.1 ' }, { leagueId: 'soccer-eng.1', confidence: 'explicit' }],
    ['blank league falls through to the logo', { leagueId: '  ', logo: 'https://a.cdn.test/i/teamlogos/nba/500/bos.png' }, { leagueId: 'nba', confidence: 'logo' }],
    ['logo of another sport segment', { logo: 'https://a.cdn.test/i/teamlogos/soccer/500/1.png' }, { confidence: 'unknown' }],
    ['malformed logo falls to the name', { logo: 'not a url', name: 'Miami Heat' }, { leagueId: 'nba', confidence: 'exact-name' }],
    ['name with blanks around and between', { name: '  Boston   Celtics  ' }, { leagueId: 'nba', confidence: 'exact-name' }],
    ['short form', { name: 'LA Clippers' }, { leagueId: 'nba', confidence: 'exact-name' }],
    ['a name that merely contains one', { name: 'Clippers FC' }, { confidence: 'unknown' }],
    ['upper case', { name: 'INTER MIAMI CF' }, { leagueId: 'soccer-usa.1', confidence: 'exact-name' }],
    ['a name in two rows goes to the first', { name: 'Texas Rangers' }, { leagueId: 'mlb', confidence: 'exact-name' }],
  ])('%s', (_, team, expected) => {
    expect(inferTeamLeague(team)).toEqual(expected);
  });
});

describe('favourites store', () => {
  it('keeps one entry per team and league, whatever the case or blanks of the league', () => {
    const { state } = openStore();
    state().addFavorite(celtics);
    state().addFavorite({ ...celtics, leagueId: ' NBA ' });
    expect(state().favorites).toHaveLength(1);
    expect(state().favorites[0]).toMatchObject({ id: '2', leagueId: 'nba', needsLeagueResolution: false, addedAt: 1000 });
  });

  it('keeps the same team id of two leagues apart', () => {
    const { state } = openStore();
    state().addFavorite({ id: '5', name: 'A', leagueId: 'nba' });
    state().addFavorite({ id: '5', name: 'B', leagueId: 'nfl' });
    state().removeFavorite('5', 'NBA');
    expect(state().favorites.map((entry) => entry.leagueId)).toEqual(['nfl']);
    expect([state().isFavorite('5', 'nfl'), state().isFavorite('5', 'nba'), state().isFavorite('5', '')]).toEqual([true, false, false]);
  });

  it('stores a team placed by its logo with that league', () => {
    const { state } = openStore();
    state().addFavorite({ id: '9', name: 'Someone', logo: 'https://cdn.test/i/teamlogos/nba/500/x.png' });
    expect(state().favorites[0].leagueId).toBe('nba');
  });

  it('an unresolved entry is no favourite, survives a removal by league and goes with one by id alone', () => {
    const { state } = openStore();
    state().dismissRepairPrompt();
    state().addFavorite(mystery);
    state().addFavorite(mystery);
    expect(state().favorites).toHaveLength(2);
    expect(state().repairPromptDismissed).toBe(false);
    expect(state().isFavorite('77', 'nba')).toBe(false);
    state().removeFavorite('77', 'nba');
    expect(state().favorites).toHaveLength(2);
    state().addFavorite({ id: '77', name: 'Other', leagueId: 'nhl' });
    state().removeFavorite('77');
    expect(state().favorites.map((entry) => entry.leagueId)).toEqual(['nhl']);
  });

  it.each([
    ['first up', 'a', 'up', ['a', 'b', 'c']],
    ['last down', 'c', 'down', ['a', 'b', 'c']],
    ['middle up', 'b', 'up', ['b', 'a', 'c']],
    ['first down', 'a', 'down', ['b', 'a', 'c']],
    ['unknown team', 'z', 'up', ['a', 'b', 'c']],
  ])('moving the %s', (_, id, direction, order) => {
    const { state } = openStore();
    for (const team of ['a', 'b', 'c']) state().addFavorite({ id: team, name: team, leagueId: 'nba' });
    state().moveFavorite(id, direction, 'nba');
    expect(state().favorites.map((entry) => entry.id)).toEqual(order);
  });

  it('resolving the last unresolved entry binds it to the league, and writes the fixed form through', () => {
    const { state, saved } = openStore();
    state().addFavorite(mystery);
    const { addedAt } = state().favorites[0];
    state().resolveFavorite(addedAt, { leagueId: ' MLS ', id: '78', logo: 'l.png' });
    expect(state().favorites[0]).toMatchObject({ id: '78', leagueId: 'mls', needsLeagueResolution: false, logo: 'l.png' });
    expect(state().favorites.some((entry) => entry.needsLeagueResolution)).toBe(false);
    expect(saved()).toEqual({ state: { favorites: state().favorites, repairPromptDismissed: false }, version: 2 });
  });

  it('flips the pin of the matching entry only', () => {
    const { state } = openStore();
    state().addFavorite(celtics);
    state().addFavorite({ ...celtics, leagueId: 'wnba' });
    state().togglePinFavorite('2', 'nba');
    expect(state().favorites.map((entry) => Boolean(entry.isPinned))).toEqual([true, false]);
  });
});

describe('stored favourites', () => {
  it.each([
    [
      'version 1: ordinal keys where missing, leagues inferred, the prompt shown again for the unplaced',
      { state: { favorites: [{ id: 'a', name: 'Boston Celtics' }, { id: 'b', name: 'Nobody', addedAt: 1700000000000 }], repairPromptDismissed: true }, version: 1 },
      {
        favorites: [
          { id: 'a', name: 'Boston Celtics', addedAt: 1, leagueId: 'nba', needsLeagueResolution: false },
          { id: 'b', name: 'Nobody', addedAt: 1700000000000, needsLeagueResolution: true },
        ],
        repairPromptDismissed: false,
      },
    ],
    [
      'version 0, all placed: the dismissal is kept and stored leagues are cleaned',
      { state: { favorites: [{ id: 'a', name: 'x', leagueId: ' NFL ', addedAt: 5 }], repairPromptDismissed: true }, version: 0 },
      { favorites: [{ id: 'a', name: 'x', leagueId: 'nfl', addedAt: 5, needsLeagueResolution: false }], repairPromptDismissed: true },
    ],
    ['current version taken as it stands', { state: { favorites: [{ id: 'a', name: 'Nobody' }], repairPromptDismissed: true }, version: 2 },
      { favorites: [{ id: 'a', name: 'Nobody' }], repairPromptDismissed: true }],
    ['a list that is no list', { state: { favorites: 'oops' }, version: 1 }, { favorites: [], repairPromptDismissed: false }],
    ['text that is no JSON', '{nope', { favorites: [], repairPromptDismissed: false }],
  ])('%s', (_, stored, expected) => {
    const { state } = openStore(stored);
    expect({ favorites: state().favorites, repairPromptDismissed: state().repairPromptDismissed }).toEqual(expected);
  });
});
