// The user's favourite teams, kept in local storage. Every favourite is bound
// to a league; older ones without a league are completed by inference on load,
// and those it cannot place wait for the user in the repair prompt.
import { create } from 'zustand';
import { createJSONStorage, persist } from 'zustand/middleware';
import { useShallow } from 'zustand/react/shallow';
import { inferTeamLeague, leagueKey } from './inference.js';

export const SPORTS_FAVORITES_STORAGE_KEY = 'sports-favorites';
// The backup feature exports and restores this value as it stands, so its form is fixed.
export const SPORTS_FAVORITES_VERSION = 2;

const TEAM_FIELDS = ['shortName', 'location', 'abbreviation', 'color', 'alternateColor', 'logo', 'country'];

const browserStorage = () => (typeof window !== 'undefined' ? window.localStorage : undefined);

/** A favourite's league: the stored one, else the inferred one; '' when neither. */
const entryLeague = (entry) => leagueKey(entry.leagueId) || (inferTeamLeague(entry).leagueId ?? '');

/** Whether an entry is the favourite of this team in this league; an unresolved entry never is. */
export function matchesFavorite(entry, id, leagueId) {
  if (String(entry.id) !== String(id) || entry.needsLeagueResolution) return false;
  const wanted = leagueKey(leagueId);
  const own = entryLeague(entry);
  return wanted !== '' && own !== '' && own === wanted;
}

/** An older stored value brought to the current form; anything without a list is taken as it stands. */
export function migrateFavorites(stored) {
  if (!stored || !Array.isArray(stored.favorites)) return stored;
  let unresolved = false;
  const favorites = stored.favorites.map((entry, i) => {
    const addedAt = typeof entry?.addedAt === 'number' ? entry.addedAt : i + 1;
    const league = entryLeague(entry ?? {});
    if (!league) {
      unresolved = true;
      return { ...entry, addedAt, needsLeagueResolution: true };
    }
    return { ...entry, addedAt, leagueId: league, needsLeagueResolution: false };
  });
  return { ...stored, favorites, repairPromptDismissed: unresolved ? false : Boolean(stored.repairPromptDismissed) };
}

/** The store over `storage` (a Storage) and `now` () -> ms. */
export function createSportsFavoritesStore({ storage = browserStorage(), now = Date.now } = {}) {
  return create(persist((set, get) => {
    const setList = (favorites) => set({ favorites });
    return {
      favorites: [],
      repairPromptDismissed: false,

      addFavorite(team) {
        const { leagueId } = inferTeamLeague(team);
        const entry = { id: team.id, name: team.name };
        for (const field of TEAM_FIELDS) if (team[field] !== undefined) entry[field] = team[field];
        entry.addedAt = now();
        if (leagueId) {
          if (get().favorites.some((other) => matchesFavorite(other, team.id, leagueId))) return;
          setList([...get().favorites, { ...entry, leagueId, needsLeagueResolution: false }]);
          return;
        }
        set({ favorites: [...get().favorites, { ...entry, needsLeagueResolution: true }], repairPromptDismissed: false });
      },

      removeFavorite(id, leagueId) {
        const keep = leagueKey(leagueId)
          ? (entry) => !matchesFavorite(entry, id, leagueId)
          : (entry) => String(entry.id) !== String(id) || entryLeague(entry) !== '';
        setList(get().favorites.filter(keep));
      },

      isFavorite: (id, leagueId) => get().favorites.some((entry) => matchesFavorite(entry, id, leagueId)),

      clearFavorites() {
        set({ favorites: [], repairPromptDismissed: false });
      },

      reorderFavorites(list) {
        setList([...list]);
      },

      moveFavorite(id, direction, leagueId) {
        const list = get().favorites;
        const from = list.findIndex((entry) => matchesFavorite(entry, id, leagueId));
        const to = direction === 'up' ? from - 1 : from + 1;
        if (from < 0 || (direction !== 'up' && direction !== 'down') || to < 0 || to >= list.length) return;
        const next = [...list];
        [next[from], next[to]] = [next[to], next[from]];
        setList(next);
      },

      togglePinFavorite(id, leagueId) {
        setList(get().favorites.map((entry) => (
          matchesFavorite(entry, id, leagueId) ? { ...entry, isPinned: !entry.isPinned } : entry
        )));
      },

      resolveFavorite(addedAt, patch) {
        setList(get().favorites.map((entry) => (entry.addedAt === addedAt
          ? { ...entry, ...patch, leagueId: leagueKey(patch?.leagueId), needsLeagueResolution: false }
          : entry)));
      },

      dismissRepairPrompt() {
        set({ repairPromptDismissed: true });
      },

      showRepairPrompt() {
        set({ repairPromptDismissed: false });
      },
    };
  }, {
    name: SPORTS_FAVORITES_STORAGE_KEY,
    version: SPORTS_FAVORITES_VERSION,
    storage: createJSONStorage(() => storage),
    partialize: ({ favorites, repairPromptDismissed }) => ({ favorites, repairPromptDismissed }),
    migrate: (stored) => migrateFavorites(stored),
    // A stored value without a list is an empty store, not a broken one.
    merge: (stored, current) => ({
      ...current,
      favorites: Array.isArray(stored?.favorites) ? stored.favorites : [],
      repairPromptDismissed: Boolean(stored?.repairPromptDismissed),
    }),
  }));
}

export const useSportsFavoritesStore = createSportsFavoritesStore();

/** The favourites in the user's order. */
export const useFavoriteTeams = () => useSportsFavoritesStore((state) => state.favorites);

/** Whether this team of this league is a favourite. */
export const useIsFavoriteTeam = (id, leagueId) =>
  useSportsFavoritesStore((state) => state.favorites.some((entry) => matchesFavorite(entry, id, leagueId)));

/** The repair prompt's flag with its two switches. */
export const useFavoritesRepairPrompt = () => useSportsFavoritesStore(useShallow((state) => ({
  repairPromptDismissed: state.repairPromptDismissed,
  dismissRepairPrompt: state.dismissRepairPrompt,
  showRepairPrompt: state.showRepairPrompt,
})));
