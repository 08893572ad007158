// The user's playlists of movies and episodes. Only the playlists are kept
// across restarts; the randomize history (the orders an undo returns to)
// lives as long as the page.
import { persistedStore } from './persisted.js';
import { randomPart, shuffled } from './random.js';

export const PLAYLISTS_KEY = 'vod-playlists-store';

/** A flag that counts as `fallback` while the playlist has none. */
export const playlistFlag = (playlist, name, fallback) => (typeof playlist?.[name] === 'boolean' ? playlist[name] : fallback);
export const FLAG_DEFAULTS = Object.freeze({ removeAfterWatching: false, autoplayNext: true, showSourceName: true });

const moved = (list, from, to) => {
  const copy = [...list];
  const [entry] = copy.splice(from, 1);
  copy.splice(to, 0, entry);
  return copy;
};

/**
 * options: `storage` (local storage), `now` (ms clock), `random` (0..1),
 * `defaultName()` (the name of a playlist created without one).
 */
export function createPlaylistsStore({ storage, now = () => Date.now(), random = Math.random, defaultName = () => 'My Playlist' } = {}) {
  return persistedStore(PLAYLISTS_KEY, ['playlists'], (set, get) => {
    // Replaces one playlist through `change` (null leaves everything as it is) and stamps it.
    const edit = (id, change) => {
      const { playlists } = get();
      const at = playlists.findIndex((playlist) => playlist.id === id);
      if (at < 0) return false;
      const next = change(playlists[at]);
      if (!next) return false;
      const copy = [...playlists];
      copy[at] = { ...next, updatedAt: now() };
      set({ playlists: copy });
      return true;
    };
    const withItems = (id, change) => edit(id, (playlist) => {
      const items = change(playlist.items ?? [], playlist);
      return items ? { ...playlist, items } : null;
    });
    const setHistory = (id, stack) => {
      const history = { ...get().randomizeHistory };
      if (stack && stack.length > 0) history[id] = stack;
      else delete history[id];
      set({ randomizeHistory: history });
    };

    return {
      playlists: [],
      randomizeHistory: {},

      createPlaylist(name) {
        const time = now();
        const playlist = {
          id: `pl_${time}_${randomPart(random)}`,
          name: String(name ?? '').trim() || defaultName(),
          createdAt: time,
          updatedAt: time,
          items: [],
          ...FLAG_DEFAULTS,
        };
        set({ playlists: [playlist, ...get().playlists] });
        return playlist;
      },

      deletePlaylist(id) {
        set({ playlists: get().playlists.filter((playlist) => playlist.id !== id) });
        setHistory(id, null);
      },

      renamePlaylist(id, name) {
        const trimmed = String(name ?? '').trim();
        if (trimmed) edit(id, (playlist) => ({ ...playlist, name: trimmed }));
      },

      addItemToPlaylist(id, item) {
        const time = now();
        const added = { ...item, id: `${id}_${time}_${randomPart(random)}`, playlistId: id, addedAt: time };
        return withItems(id, (items) => [...items, added]) ? added : null;
      },

      // One batch: the index in the id and in `addedAt` keeps the order stable.
      addItemsToPlaylist(id, entries) {
        if (!Array.isArray(entries) || entries.length === 0) return [];
        const time = now();
        const added = entries.map((item, index) => ({
          ...item, id: `${id}_${time}_${index}_${randomPart(random)}`, playlistId: id, addedAt: time + index,
        }));
        return withItems(id, (items) => [...items, ...added]) ? added : [];
      },

      removeItemFromPlaylist(id, itemId) {
        get().removeItemsFromPlaylist(id, [itemId]);
      },

      removeItemsFromPlaylist(id, itemIds) {
        if (!Array.isArray(itemIds) || itemIds.length === 0) return;
        const gone = new Set(itemIds);
        withItems(id, (items) => items.filter((item) => !gone.has(item.id)));
      },

      /** Takes the items out of whichever playlists hold them. */
      removeItemsFromAllPlaylists(itemIds) {
        if (!Array.isArray(itemIds) || itemIds.length === 0) return;
        const gone = new Set(itemIds);
        for (const playlist of get().playlists) {
          if ((playlist.items ?? []).some((item) => gone.has(item.id))) {
            withItems(playlist.id, (items) => items.filter((item) => !gone.has(item.id)));
          }
        }
      },

      updatePlaylistItem(id, itemId, patch) {
        withItems(id, (items) => {
          const at = items.findIndex((item) => item.id === itemId);
          if (at < 0) return null;
          const copy = [...items];
          copy[at] = { ...copy[at], ...patch };
          return copy;
        });
      },

      reorderPlaylistItems(id, from, to) {
        withItems(id, (items) => {
          const inside = (index) => Number.isInteger(index) && index >= 0 && index < items.length;
          if (!inside(from) || !inside(to) || from === to) return null;
          return moved(items, from, to);
        });
      },

      randomizePlaylistItems(id) {
        const playlist = get().playlists.find((entry) => entry.id === id);
        const items = playlist?.items ?? [];
        if (items.length === 0) return;
        setHistory(id, [...(get().randomizeHistory[id] ?? []), items.map((item) => item.id)]);
        withItems(id, () => shuffled(items, random));
      },

      // The saved ids that still exist in saved order, then whatever came since in current order.
      undoRandomizePlaylistItems(id) {
        const stack = get().randomizeHistory[id] ?? [];
        if (stack.length === 0) return;
        const saved = stack[stack.length - 1];
        setHistory(id, stack.slice(0, -1));
        withItems(id, (items) => {
          const byId = new Map(items.map((item) => [item.id, item]));
          const restored = saved.filter((itemId) => byId.has(itemId)).map((itemId) => byId.get(itemId));
          const known = new Set(saved);
          return [...restored, ...items.filter((item) => !known.has(item.id))];
        });
      },

      toggleRemoveAfterWatching(id) {
        edit(id, (p) => ({ ...p, removeAfterWatching: !playlistFlag(p, 'removeAfterWatching', false) }));
      },
      toggleAutoplayNext(id) {
        edit(id, (p) => ({ ...p, autoplayNext: !playlistFlag(p, 'autoplayNext', true) }));
      },
      toggleShowSourceName(id) {
        edit(id, (p) => ({ ...p, showSourceName: !playlistFlag(p, 'showSourceName', true) }));
      },
    };
  }, storage);
}
