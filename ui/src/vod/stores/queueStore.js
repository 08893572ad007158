// The playback queue: a snapshot of one playlist's items being played in
// turn. It lives in memory only.
import { create } from 'zustand';
import { shuffled } from './random.js';

const EMPTY = Object.freeze({ activePlaylistId: null, activePlaylistName: null, items: [], currentIndex: -1, isShuffle: false });

/** options: `random` (0..1) for the shuffle. */
export function createPlaybackQueueStore({ random = Math.random } = {}) {
  return create((set, get) => {
    const at = (index) => get().items[index] ?? null;
    const step = (by) => {
      const { currentIndex, items } = get();
      if (currentIndex < 0) return null;
      const next = currentIndex + by;
      if (next < 0 || next >= items.length) return null;
      set({ currentIndex: next });
      return items[next];
    };
    const peek = (by) => (get().currentIndex < 0 ? null : at(get().currentIndex + by));

    return {
      ...EMPTY,

      startPlayback(playlistId, name, items, startIndex = 0, shuffle = false) {
        if (!Array.isArray(items) || items.length === 0) {
          set({ ...EMPTY });
          return null;
        }
        const start = Math.min(items.length - 1, Math.max(0, Number(startIndex) || 0));
        let list = [...items];
        let currentIndex = start;
        if (shuffle) {
          list = [items[start], ...shuffled(items.filter((_, index) => index !== start), random)];
          currentIndex = 0;
        }
        set({ activePlaylistId: playlistId, activePlaylistName: name, items: list, currentIndex, isShuffle: Boolean(shuffle) });
        return list[currentIndex];
      },

      getNextItem: () => peek(1),
      getPreviousItem: () => peek(-1),
      advanceToNext: () => step(1),
      previousItem: () => step(-1),

      removeCurrentAndAdvance(advance) {
        const { items, currentIndex } = get();
        if (currentIndex < 0 || currentIndex >= items.length) return null;
        const rest = items.filter((_, index) => index !== currentIndex);
        if (rest.length === 0) {
          set({ ...EMPTY });
          return null;
        }
        if (!advance) {
          set({ items: rest, currentIndex: -1 });
          return null;
        }
        const next = rest[currentIndex] ?? null;
        set({ items: rest, currentIndex: next ? currentIndex : -1 });
        return next;
      },

      moveItem(from, to) {
        const { items, currentIndex } = get();
        const inside = (index) => Number.isInteger(index) && index >= 0 && index < items.length;
        if (!inside(from) || !inside(to) || from === to) return;
        const currentId = items[currentIndex]?.id;
        const copy = [...items];
        const [entry] = copy.splice(from, 1);
        copy.splice(to, 0, entry);
        set({ items: copy, currentIndex: currentId === undefined ? currentIndex : copy.findIndex((item) => item.id === currentId) });
      },

      removeItem(index) {
        const { items, currentIndex } = get();
        if (!Number.isInteger(index) || index < 0 || index >= items.length) return;
        const rest = items.filter((_, position) => position !== index);
        if (rest.length === 0) set({ ...EMPTY });
        else if (index === currentIndex) {
          set({ items: rest, currentIndex: -1, activePlaylistId: null, activePlaylistName: null, isShuffle: false });
        } else set({ items: rest, currentIndex: index < currentIndex ? currentIndex - 1 : currentIndex });
      },

      stopPlayback() {
        set({ ...EMPTY });
      },

      setCurrentIndex(index) {
        set({ currentIndex: index });
      },
    };
  });
}
