import { describe, expect, it } from 'vitest';
import { openLibrary } from '../../test/libraryHarness.js';
import { LEAGUE_KEYS } from '../client/index.js';
import { DEFAULT_SPORTS_LEAGUES, SPORTS_LEAGUES, createSportsSettingsStore, sportsLeaguesByCategory } from './store.js';

async function storeOver(rows = {}) {
  const { db, file } = await openLibrary();
  for (const [key, value] of Object.entries(rows)) {
    file.run('INSERT INTO prefs (key, value) VALUES (?, ?)', [key, JSON.stringify(value)]);
  }
  const store = createSportsSettingsStore(db.prefs);
  const stored = () => Object.fromEntries(file.run("SELECT key, value FROM prefs WHERE key LIKE 'sports_%'")
    .map(({ key, value }) => [key, JSON.parse(value)]));
  return { store, stored, file };
}

const leagueFields = (state) => [state.enabledLeagues, state.liveLeagues, state.upcomingLeagues, state.newsLeagues];

describe('sports preferences', () => {
  it('loads the leagues, merging the older per-tab rows once, and the two switches', async () => {
    const cases = [
      ['nothing stored: the defaults, written back', {}, [...DEFAULT_SPORTS_LEAGUES], true],
      ['the one list', { sports_enabled_leagues: ['afl'], sports_live_leagues: ['nba'] }, ['afl'], false],
      ['an empty list stays empty', { sports_enabled_leagues: [] }, [], false],
      ['the older rows, merged without repeats', {
        sports_live_leagues: ['nba', 'nfl'], sports_upcoming_leagues: ['nfl', 'f1'], sports_news_leagues: ['afl', 'nba'],
      }, ['nba', 'nfl', 'f1', 'afl'], true],
      ['one older row', { sports_news_leagues: ['wta'] }, ['wta'], true],
    ];
    for (const [name, rows, expected, written] of cases) {
      const { store, stored } = await storeOver(rows);
      expect(store.getState().loaded, name).toBe(false);
      await store.getState().loadSettings();
      const state = store.getState();
      expect(leagueFields(state), name).toEqual([expected, expected, expected, expected]);
      expect(state.loaded, name).toBe(true);
      if (written) expect(stored().sports_enabled_leagues, name).toEqual(expected);
    }
  });

  it('reads the switches, false when missing', async () => {
    const on = await storeOver({ sports_show_worldcup: true, sports_autoswap_dead_streams: true });
    await on.store.getState().loadSettings();
    expect(on.store.getState()).toMatchObject({ showWorldCupTab: true, autoSwapDeadStreams: true });
    const off = await storeOver();
    await off.store.getState().loadSettings();
    expect(off.store.getState()).toMatchObject({ showWorldCupTab: false, autoSwapDeadStreams: false });
  });

  it('on an unreadable row only marks itself loaded', async () => {
    const { store, file } = await storeOver();
    file.run("INSERT INTO prefs (key, value) VALUES ('sports_enabled_leagues', '[broken')");
    await store.getState().loadSettings();
    expect(store.getState()).toMatchObject({ loaded: true, enabledLeagues: [...DEFAULT_SPORTS_LEAGUES], showWorldCupTab: false });
  });

  it('saves every change, the four lists always alike', async () => {
    const { store, stored } = await storeOver({ sports_enabled_leagues: ['nba', 'afl'] });
    await store.getState().loadSettings();
    const steps = [
      [(s) => s.setLiveLeagues(['nhl']), ['nhl']],
      [(s) => s.setNewsLeagues(['nhl', 'mlb']), ['nhl', 'mlb']],
      [(s) => s.toggleLeagueAll('nba'), ['nhl', 'mlb', 'nba']],
      [(s) => s.toggleLeague('live', 'nhl'), ['mlb', 'nba']],
      [(s) => s.setCategoryAll('basketball', true), ['mlb', 'nba', 'mens-college-basketball', 'womens-college-basketball', 'wnba']],
      [(s) => s.setCategorySection('news', 'basketball', false), ['mlb']],
      [(s) => s.setUpcomingLeagues([]), []],
    ];
    for (const [change, expected] of steps) {
      await change(store.getState());
      expect(leagueFields(store.getState())).toEqual([expected, expected, expected, expected]);
      expect(stored().sports_enabled_leagues).toEqual(expected);
    }
  });

  it('saves the switches, and resets leagues and the World Cup tab but not the dead-stream swap', async () => {
    const { store, stored } = await storeOver({ sports_enabled_leagues: ['afl'] });
    await store.getState().loadSettings();
    await store.getState().setShowWorldCupTab(true);
    await store.getState().setAutoSwapDeadStreams(true);
    expect(stored()).toMatchObject({ sports_show_worldcup: true, sports_autoswap_dead_streams: true });
    await store.getState().resetToDefaults();
    expect(store.getState()).toMatchObject({ enabledLeagues: [...DEFAULT_SPORTS_LEAGUES], showWorldCupTab: false, autoSwapDeadStreams: true });
    expect(stored()).toMatchObject({
      sports_enabled_leagues: [...DEFAULT_SPORTS_LEAGUES], sports_show_worldcup: false, sports_autoswap_dead_streams: true,
    });
  });

  it('lists the 40 leagues in table order, grouped by category for the settings screen', () => {
    expect(SPORTS_LEAGUES.map((row) => row.id)).toEqual([...LEAGUE_KEYS]);
    expect(SPORTS_LEAGUES).toHaveLength(40);
    expect(SPORTS_LEAGUES.find((row) => row.id === 'indycar')).toEqual({
      id: 'indycar', name: 'IndyCar', sport: 'racing', league: 'irl', category: 'racing',
    });
    const groups = sportsLeaguesByCategory();
    expect(groups.map((group) => group.id).slice(0, 5)).toEqual(['football', 'basketball', 'baseball', 'hockey', 'soccer']);
    expect(groups.find((group) => group.id === 'mma')).toMatchObject({ name: 'MMA & Combat', leagues: [{ id: 'ufc' }] });
    expect(groups.flatMap((group) => group.leagues)).toHaveLength(40);
  });
});
