// How far each playlist item was watched while it played from a playlist:
// item id -> {progressSeconds, totalDuration, completed, watchedAt}.
import { persistedStore } from './persisted.js';

export const PROGRESS_KEY = 'vod-playlists-progress';

export function createPlaylistProgressStore({ storage } = {}) {
  return persistedStore(PROGRESS_KEY, ['byItemId'], (set, get) => ({
    byItemId: {},
    setProgress(itemId, progress) {
      set({ byItemId: { ...get().byItemId, [itemId]: progress } });
    },
    /** Forgets one item's progress, or every item's without an id. */
    clearProgress(itemId) {
      if (itemId === undefined) {
        set({ byItemId: {} });
        return;
      }
      const byItemId = { ...get().byItemId };
      delete byItemId[itemId];
      set({ byItemId });
    },
  }), storage);
}
