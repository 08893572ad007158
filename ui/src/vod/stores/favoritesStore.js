// Favourite movies and series, newest first; an id and type pair at most once.
import { persistedStore } from './persisted.js';

export const FAVORITES_KEY = 'vod-favorites';

const same = (entry, id, type) => entry.id === id && entry.type === type;

export function createFavoritesStore({ storage, now = () => Date.now() } = {}) {
  return persistedStore(FAVORITES_KEY, ['favorites'], (set, get) => ({
    favorites: [],
    addFavorite(item) {
      if (!item || get().isFavorite(item.id, item.type)) return;
      set({ favorites: [{ ...item, addedAt: now() }, ...get().favorites] });
    },
    removeFavorite(id, type) {
      set({ favorites: get().favorites.filter((entry) => !same(entry, id, type)) });
    },
    isFavorite: (id, type) => get().favorites.some((entry) => same(entry, id, type)),
    clearFavorites() {
      set({ favorites: [] });
    },
  }), storage);
}
