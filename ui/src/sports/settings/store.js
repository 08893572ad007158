// The user's sports preferences: which leagues the sports centre follows, the
// World Cup tab and the dead-stream swap. They live as JSON texts in the
// library's `prefs` table; the four league lists are one list today (older
// versions kept three, which the first load merges).
import { create } from 'zustand';
import { db } from '../../library/index.js';
import { LEAGUE_KEYS, LeagueInfo, categoryName } from '../client/index.js';

export const ENABLED_LEAGUES_PREF = 'sports_enabled_leagues';
export const LEGACY_LEAGUE_PREFS = ['sports_live_leagues', 'sports_upcoming_leagues', 'sports_news_leagues'];
export const SHOW_WORLD_CUP_PREF = 'sports_show_worldcup';
export const AUTO_SWAP_PREF = 'sports_autoswap_dead_streams';

export const DEFAULT_SPORTS_LEAGUES = Object.freeze(['nfl', 'nba', 'mlb', 'nhl', 'soccer-fifa.world', 'soccer-fifa.wwc', 'ufc']);

/** The leagues of the settings screen, in the league table's order. */
export const SPORTS_LEAGUES = Object.freeze(LEAGUE_KEYS.map((key) => {
  const { name, sport, league, category } = LeagueInfo[key];
  return Object.freeze({ id: key, name, sport, league, category });
}));

/** The settings screen's groups: each category with its leagues, in table order. */
export function sportsLeaguesByCategory() {
  const groups = new Map();
  for (const row of SPORTS_LEAGUES) {
    if (!groups.has(row.category)) groups.set(row.category, { id: row.category, name: categoryName(row.category), leagues: [] });
    groups.get(row.category).leagues.push(row);
  }
  return [...groups.values()];
}

const leagueLists = (list) => ({
  enabledLeagues: list, liveLeagues: list, upcomingLeagues: list, newsLeagues: list,
});

// A stored JSON value; `undefined` when the row is missing.
async function readJson(prefs, key) {
  const row = await prefs.get(key);
  if (row == null || row.value == null) return undefined;
  return JSON.parse(row.value);
}

const writeJson = (prefs, key, value) => prefs.put({ key, value: JSON.stringify(value) });

async function storedLeagues(prefs) {
  const current = await readJson(prefs, ENABLED_LEAGUES_PREF);
  if (Array.isArray(current)) return current;
  const legacy = await Promise.all(LEGACY_LEAGUE_PREFS.map((key) => readJson(prefs, key)));
  const found = legacy.filter(Array.isArray);
  const merged = found.length > 0 ? [...new Set(found.flat())] : [...DEFAULT_SPORTS_LEAGUES];
  await writeJson(prefs, ENABLED_LEAGUES_PREF, merged);
  return merged;
}

/**
 * The store over a `prefs` table ({get(key), put(row)}); the page's own store
 * is `useSportsSettingsStore`. A failed save keeps the new value in the store:
 * it is written again with the next change.
 */
export function createSportsSettingsStore(prefs) {
  return create((set, get) => {
    const saveLeagues = (list) => {
      set(leagueLists(list));
      return writeJson(prefs, ENABLED_LEAGUES_PREF, list).catch(() => {});
    };
    const saveFlag = (field, key, value) => {
      set({ [field]: value });
      return writeJson(prefs, key, value).catch(() => {});
    };
    return {
      ...leagueLists([...DEFAULT_SPORTS_LEAGUES]),
      showWorldCupTab: false,
      autoSwapDeadStreams: false,
      loaded: false,

      loadSettings: async () => {
        try {
          const leagues = await storedLeagues(prefs);
          const showWorldCup = await readJson(prefs, SHOW_WORLD_CUP_PREF);
          const autoSwap = await readJson(prefs, AUTO_SWAP_PREF);
          set({
            ...leagueLists(leagues),
            showWorldCupTab: showWorldCup === true,
            autoSwapDeadStreams: autoSwap === true,
            loaded: true,
          });
        } catch {
          set({ loaded: true });
        }
      },

      setLiveLeagues: (list) => saveLeagues([...list]),
      setUpcomingLeagues: (list) => saveLeagues([...list]),
      setNewsLeagues: (list) => saveLeagues([...list]),
      toggleLeagueAll: (key) => {
        const list = get().enabledLeagues;
        return saveLeagues(list.includes(key) ? list.filter((id) => id !== key) : [...list, key]);
      },
      toggleLeague: (_section, key) => get().toggleLeagueAll(key),
      setCategoryAll: (category, on) => {
        const keys = SPORTS_LEAGUES.filter((row) => row.category === category).map((row) => row.id);
        const list = get().enabledLeagues;
        return saveLeagues(on ? [...list, ...keys.filter((id) => !list.includes(id))] : list.filter((id) => !keys.includes(id)));
      },
      setCategorySection: (_section, category, on) => get().setCategoryAll(category, on),
      setShowWorldCupTab: (on) => saveFlag('showWorldCupTab', SHOW_WORLD_CUP_PREF, Boolean(on)),
      setAutoSwapDeadStreams: (on) => saveFlag('autoSwapDeadStreams', AUTO_SWAP_PREF, Boolean(on)),
      resetToDefaults: () => Promise.all([
        saveLeagues([...DEFAULT_SPORTS_LEAGUES]),
        saveFlag('showWorldCupTab', SHOW_WORLD_CUP_PREF, false),
      ]),
    };
  });
}

export const useSportsSettingsStore = createSportsSettingsStore({
  get: (key) => db.prefs.get(key),
  put: (row) => db.prefs.put(row),
});

/** The start-up load: once per page, errors swallowed by the store itself. */
export function loadSportsSettings() {
  const state = useSportsSettingsStore.getState();
  return state.loaded ? Promise.resolve() : state.loadSettings();
}
