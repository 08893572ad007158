// What the strip's menus and dialogs do to the library and the selection.
// Failed writes are let go: the strip keeps showing what the library holds.

import { RECENT, selectionInPlaylist } from './selection.js';

const LINK_PREFIX = 'link:';

/** The settings switch of each fixed entry that can be hidden. */
export const HIDE_SETTING = {
  allChannels: 'showAllChannels',
  favorites: 'showFavorites',
  watchlist: 'showWatchlist',
  recent: 'showRecentlyViewed',
};

/**
 * ctx: { access, selection() (the current one), select(value), links() (the
 * current links), openPlaylist(id), setCategorySettings, clearRecentChannels }.
 */
export function createSidebarActions(ctx) {
  const quietly = async (work) => {
    try {
      return await work();
    } catch {
      return undefined;
    }
  };
  const succeeds = async (work) => {
    try {
      await work();
      return true;
    } catch {
      return false;
    }
  };
  return {
    hideEntry(entry) {
      ctx.setCategorySettings({ [HIDE_SETTING[entry]]: false });
    },

    hideCategory(categoryId) {
      return quietly(() => ctx.access.updateCategoryEnabled(categoryId, false));
    },

    /** A new name that differs from the shown one; a "link:" id renames the playlist's link. */
    renameCategory(categoryId, currentName, name) {
      const trimmed = String(name ?? '').trim();
      if (!trimmed || trimmed === currentName) return Promise.resolve();
      const id = String(categoryId);
      return quietly(() => (id.startsWith(LINK_PREFIX)
        ? ctx.access.renameCategoryLink(Number(id.slice(LINK_PREFIX.length)), trimmed)
        : ctx.access.updateCategoryAlias(id, trimmed)));
    },

    renamePlaylist(playlistId, name) {
      const trimmed = String(name ?? '').trim();
      if (!trimmed) return Promise.resolve();
      return quietly(() => ctx.access.renamePlaylist(playlistId, trimmed));
    },

    /** Deleting the playlist that holds the selection selects all channels. */
    async deletePlaylist(playlistId) {
      const held = selectionInPlaylist(ctx.selection(), playlistId, ctx.links());
      const deleted = await succeeds(() => ctx.access.deletePlaylist(playlistId));
      if (deleted && held) ctx.select(null);
    },

    /** Deleting the selected group selects all channels. */
    async deleteGroup(groupId) {
      const held = ctx.selection() === groupId;
      const deleted = await succeeds(() => ctx.access.deleteCustomGroup(groupId));
      if (deleted && held) ctx.select(null);
    },

    clearRecent() {
      ctx.clearRecentChannels();
      if (ctx.selection() === RECENT) ctx.select(null);
    },

    createGroup(name) {
      return quietly(() => ctx.access.createCustomGroup(name));
    },

    async createPlaylist(name) {
      const id = await quietly(() => ctx.access.createPlaylist(name));
      if (id) ctx.openPlaylist(id);
      return id;
    },
  };
}
