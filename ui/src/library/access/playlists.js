// Custom playlists: their category links, user-made categories, single
// channels and folders; the same link rows record a user's manual changes to a
// real source, with the source id in the playlist column. Also the list of
// owners whose categories the user ordered by hand.

import { chunk, placeholders } from '../sqlText.js';
import { CATEGORY_BATCH, emptyAsNull } from './caseUpdate.js';

export const SORT_OVERRIDES_KEY = 'kemra:customizedCategorySortOrders';
export const SORT_OVERRIDES_EVENT = 'kemra:category-sort-overrides-changed';
/** The `prefs` key of the sidebar's owner order: source ids and "playlist:" + playlist id. */
export const OWNER_ORDER_PREF = 'sidebar_sources_order';
const PLAYLIST_OWNER_PREFIX = 'playlist:';

const CHANNEL_ROW_COLUMNS = 5;
const ROWS_PER_INSERT = Math.floor(900 / CHANNEL_ROW_COLUMNS);

const orderBatch = (table, keyColumn) => ({
  table,
  keyColumn,
  keyFrom: 'key',
  fields: [{ from: 'order', column: 'display_order' }],
});
const PLAYLIST_ORDER = orderBatch('custom_playlists', 'playlist_id');
const PLAYLIST_CHANNEL_ORDER = orderBatch('playlist_individual_channels', 'stream_id');
const FOLDER_ORDER = orderBatch('category_folders', 'folder_id');

/** Each id with its place in the list; an id listed twice keeps its first place. */
function positions(ids) {
  const seen = new Map();
  (ids ?? []).forEach((key, order) => {
    if (!seen.has(key)) seen.set(key, order);
  });
  return [...seen].map(([key, order]) => ({ key, order }));
}

export function createPlaylists(ctx) {
  const { db, unit } = ctx;

  const nextOrder = async (table, where, values) => {
    const [row] = await db.query(
      `SELECT COALESCE(MAX(display_order) + 1, 0) AS next FROM ${table} WHERE ${where}`,
      values,
    );
    return Number(row?.next ?? 0);
  };

  /**
   * Writes channel rows in list order from `firstOrder` on. With `replace`,
   * a row of the same channel elsewhere in the playlist gives way (the unique
   * index on playlist and channel), so the channel moves.
   */
  async function insertChannelRows(playlistId, parentId, streamIds, firstOrder, { replace }) {
    const addedAt = ctx.now();
    const verb = replace ? 'INSERT OR REPLACE' : 'INSERT';
    let order = firstOrder;
    for (const piece of chunk(streamIds, ROWS_PER_INSERT)) {
      const values = [];
      for (const streamId of piece) values.push(playlistId, streamId, parentId, order++, addedAt);
      const groups = new Array(piece.length).fill(`(${placeholders(CHANNEL_ROW_COLUMNS)})`).join(',');
      await db.execute(
        `${verb} INTO playlist_individual_channels (playlist_id, stream_id, parent_category_id, display_order, added_at) VALUES ${groups}`,
        values,
      );
    }
  }

  const streamIdsIn = async (where, values, streamIds) =>
    new Set(
      (
        await ctx.selectByIds(
          `SELECT stream_id FROM playlist_individual_channels WHERE ${where} AND stream_id IN (#)`,
          streamIds,
          values,
        )
      ).map((row) => row.stream_id),
    );

  async function addLink(announce, playlistId, sourceId, categoryId, customName) {
    const order = await nextOrder('playlist_category_links', 'playlist_id = ?', [playlistId]);
    const result = await db.execute(
      'INSERT INTO playlist_category_links (playlist_id, source_id, category_id, custom_name, display_order, added_at) ' +
        'VALUES (?, ?, ?, ?, ?, ?)',
      [playlistId, sourceId, categoryId, customName, order, ctx.now()],
    );
    announce('playlist_category_links', 'add');
    return result?.lastInsertId;
  }

  const folderNotices = (announce) => {
    announce('categories', 'update');
    announce('playlist_category_links', 'update');
  };

  function readSortOverrides() {
    try {
      const list = JSON.parse(ctx.storage?.getItem(SORT_OVERRIDES_KEY) ?? '[]');
      return Array.isArray(list) ? list : [];
    } catch {
      return [];
    }
  }

  function setCategoryOrderCustomized(ownerId, customized) {
    const list = readSortOverrides();
    const present = list.includes(ownerId);
    if (Boolean(customized) === present) return;
    const next = customized ? [...list, ownerId] : list.filter((id) => id !== ownerId);
    ctx.storage?.setItem(SORT_OVERRIDES_KEY, JSON.stringify(next));
    ctx.events?.dispatchEvent(new CustomEvent(SORT_OVERRIDES_EVENT, { detail: { ids: next } }));
  }

  return {
    createPlaylist(name) {
      return unit(async (announce) => {
        const id = ctx.newId();
        const [{ n }] = await db.query('SELECT COUNT(*) AS n FROM custom_playlists');
        await db.execute(
          'INSERT INTO custom_playlists (playlist_id, name, display_order, created_at) VALUES (?, ?, ?, ?)',
          [id, name, Number(n), ctx.now()],
        );
        announce('custom_playlists', 'add');
        return id;
      });
    },

    renamePlaylist(playlistId, name) {
      return db.customPlaylists.update(playlistId, { name });
    },

    deletePlaylist(playlistId) {
      return unit(async (announce) => {
        await db.execute('DELETE FROM playlist_category_links WHERE playlist_id = ?', [playlistId]);
        await db.execute('DELETE FROM playlist_individual_channels WHERE playlist_id = ?', [playlistId]);
        await db.execute('DELETE FROM custom_playlists WHERE playlist_id = ?', [playlistId]);
        announce('playlist_category_links', 'delete');
        announce('playlist_individual_channels', 'delete');
        announce('custom_playlists', 'delete');
      });
    },

    reorderPlaylists(playlistIds) {
      return unit(async (announce) => {
        await ctx.runBatch(PLAYLIST_ORDER, positions(playlistIds));
        announce('custom_playlists', 'update');
      });
    },

    addCategoryToPlaylist(playlistId, sourceId, categoryId) {
      return unit(async (announce) => {
        const [linked] = await db.query(
          'SELECT id FROM playlist_category_links WHERE playlist_id = ? AND category_id = ? ORDER BY id LIMIT 1',
          [playlistId, categoryId],
        );
        if (linked) return linked.id;
        return addLink(announce, playlistId, sourceId, categoryId, null);
      });
    },

    removeCategoryFromPlaylist(linkId) {
      return db.playlistCategoryLinks.delete(linkId);
    },

    /** An empty or absent name clears the link's own name, as an empty alias does. */
    async renameCategoryLink(linkId, name) {
      await db.playlistCategoryLinks.update(linkId, { custom_name: emptyAsNull(name) });
    },

    addCustomCategoryToPlaylist(playlistId, name) {
      return unit((announce) => addLink(announce, playlistId, 'custom', `custom:${ctx.newId()}`, name));
    },

    addIndividualChannelToPlaylist(playlistId, streamId) {
      return unit(async (announce) => {
        const present = await streamIdsIn('playlist_id = ?', [playlistId], [streamId]);
        if (present.size > 0) return;
        const order = await nextOrder('playlist_individual_channels', 'playlist_id = ?', [playlistId]);
        await insertChannelRows(playlistId, null, [streamId], order, { replace: false });
        announce('playlist_individual_channels', 'add');
      });
    },

    addMultipleIndividualChannelsToPlaylist(playlistId, streamIds) {
      return unit(async (announce) => {
        const wanted = [...new Set(streamIds ?? [])];
        const present = await streamIdsIn('playlist_id = ?', [playlistId], wanted);
        const fresh = wanted.filter((id) => !present.has(id));
        if (fresh.length === 0) return;
        const order = await nextOrder('playlist_individual_channels', 'playlist_id = ?', [playlistId]);
        await insertChannelRows(playlistId, null, fresh, order, { replace: false });
        announce('playlist_individual_channels', 'add');
      });
    },

    async removeIndividualChannelFromPlaylist(playlistId, streamId) {
      await db.execute('DELETE FROM playlist_individual_channels WHERE playlist_id = ? AND stream_id = ?', [
        playlistId,
        streamId,
      ]);
      ctx.notify('playlist_individual_channels', 'delete');
    },

    reorderPlaylistIndividualChannels(playlistId, streamIds) {
      return unit(async (announce) => {
        await ctx.runBatch(PLAYLIST_CHANNEL_ORDER, positions(streamIds), {
          where: 'playlist_id = ?',
          whereValues: [playlistId],
        });
        announce('playlist_individual_channels', 'update');
      });
    },

    addChannelToCategory(playlistId, parentCategoryId, streamId) {
      return unit(async (announce) => {
        const where = 'playlist_id = ? AND parent_category_id = ?';
        const present = await streamIdsIn(where, [playlistId, parentCategoryId], [streamId]);
        if (present.size > 0) return;
        const order = await nextOrder('playlist_individual_channels', where, [playlistId, parentCategoryId]);
        await insertChannelRows(playlistId, parentCategoryId, [streamId], order, { replace: true });
        announce('playlist_individual_channels', 'update');
      });
    },

    /** As addChannelToCategory for each channel: one sitting elsewhere in the playlist moves here. */
    addChannelsToCategory(playlistId, parentCategoryId, streamIds) {
      const wanted = [...new Set(streamIds ?? [])];
      if (wanted.length === 0) return Promise.resolve();
      return unit(async (announce) => {
        const where = 'playlist_id = ? AND parent_category_id = ?';
        const present = await streamIdsIn(where, [playlistId, parentCategoryId], wanted);
        const fresh = wanted.filter((id) => !present.has(id));
        if (fresh.length === 0) return;
        const order = await nextOrder('playlist_individual_channels', where, [playlistId, parentCategoryId]);
        await insertChannelRows(playlistId, parentCategoryId, fresh, order, { replace: true });
        announce('playlist_individual_channels', 'add');
      });
    },

    /**
     * A block's channels in the order shown become its manual rows, each at
     * its place in the list, in one transaction: a failed write keeps the
     * rows as they were. A channel the playlist holds elsewhere (in another
     * block or on the playlist itself) stays where it is; the unique index on
     * playlist and channel leaves it one row, and that row is not this block's.
     */
    rewriteBlockChannels(playlistId, blockKey, streamIds) {
      return unit(async (announce) => {
        const wanted = [...new Set(streamIds ?? [])];
        const elsewhere = await streamIdsIn(
          'playlist_id = ? AND (parent_category_id IS NULL OR parent_category_id <> ?)',
          [playlistId, blockKey],
          wanted,
        );
        await db.execute('DELETE FROM playlist_individual_channels WHERE playlist_id = ? AND parent_category_id = ?', [
          playlistId,
          blockKey,
        ]);
        const placed = [];
        wanted.forEach((streamId, order) => {
          if (!elsewhere.has(streamId)) placed.push([streamId, order]);
        });
        const addedAt = ctx.now();
        for (const piece of chunk(placed, ROWS_PER_INSERT)) {
          const values = [];
          for (const [streamId, order] of piece) values.push(playlistId, streamId, blockKey, order, addedAt);
          const groups = new Array(piece.length).fill(`(${placeholders(CHANNEL_ROW_COLUMNS)})`).join(',');
          await db.execute(
            `INSERT INTO playlist_individual_channels (playlist_id, stream_id, parent_category_id, display_order, added_at) VALUES ${groups}`,
            values,
          );
        }
        announce('playlist_individual_channels', 'update');
      });
    },

    /**
     * New places of blocks after a drag, in one transaction: `changes` lists
     * only the blocks whose place changed, {kind: 'link' | 'native', id, order};
     * a link is found by its row id, a source's own category by its id.
     */
    reorderPlaylistBlocks(changes) {
      const list = [...(changes ?? [])];
      if (list.length === 0) return Promise.resolve();
      return unit(async (announce) => {
        let links = false;
        let native = false;
        for (const { kind, id, order } of list) {
          if (kind === 'link') {
            links = true;
            await db.execute('UPDATE playlist_category_links SET display_order = ? WHERE id = ?', [order, Number(id)]);
          } else {
            native = true;
            await db.execute('UPDATE categories SET display_order = ? WHERE category_id = ?', [order, String(id)]);
          }
        }
        if (links) announce('playlist_category_links', 'update');
        if (native) announce('categories', 'update');
      });
    },

    async removeChannelFromCategory(playlistId, parentCategoryId, streamId) {
      await db.execute(
        'DELETE FROM playlist_individual_channels WHERE playlist_id = ? AND parent_category_id = ? AND stream_id = ?',
        [playlistId, parentCategoryId, streamId],
      );
      ctx.notify('playlist_individual_channels', 'delete');
    },

    createCategoryFolder(playlistId, name) {
      return unit(async (announce) => {
        const id = ctx.newId();
        const order = await nextOrder('category_folders', 'playlist_id = ?', [playlistId]);
        await db.execute(
          'INSERT INTO category_folders (folder_id, playlist_id, name, display_order, created_at) VALUES (?, ?, ?, ?, ?)',
          [id, playlistId, name, order, ctx.now()],
        );
        announce('category_folders', 'add');
        return id;
      });
    },

    renameCategoryFolder(folderId, name) {
      return db.categoryFolders.update(folderId, { name });
    },

    deleteCategoryFolder(folderId) {
      return unit(async (announce) => {
        await db.execute('UPDATE categories SET folder_id = NULL WHERE folder_id = ?', [folderId]);
        await db.execute('UPDATE playlist_category_links SET folder_id = NULL WHERE folder_id = ?', [folderId]);
        await db.execute('DELETE FROM category_folders WHERE folder_id = ?', [folderId]);
        announce('category_folders', 'delete');
        folderNotices(announce);
      });
    },

    async assignCategoryToFolder(isLink, id, folderId) {
      const folder = folderId || null;
      if (isLink) {
        await db.execute('UPDATE playlist_category_links SET folder_id = ? WHERE id = ?', [folder, Number(id)]);
      } else {
        await db.execute('UPDATE categories SET folder_id = ? WHERE category_id = ?', [folder, String(id)]);
      }
      folderNotices(ctx.notify);
    },

    reorderCategoryFolders(list) {
      return unit(async (announce) => {
        const items = (list ?? []).map(({ folderId, displayOrder }) => ({ key: folderId, order: displayOrder }));
        await ctx.runBatch(FOLDER_ORDER, items);
        announce('category_folders', 'update');
      });
    },

    revertRealSourceToDefault(sourceId) {
      return unit(async (announce) => {
        await db.execute('DELETE FROM playlist_category_links WHERE playlist_id = ?', [sourceId]);
        await db.execute('DELETE FROM playlist_individual_channels WHERE playlist_id = ?', [sourceId]);
        await db.execute('UPDATE categories SET display_order = NULL WHERE source_id = ?', [sourceId]);
        announce('playlist_category_links', 'delete');
        announce('playlist_individual_channels', 'delete');
        announce('categories', 'update');
      });
    },

    getCustomizedCategorySortOrders: readSortOverrides,

    isCategoryOrderCustomized(ownerId) {
      return readSortOverrides().includes(ownerId);
    },

    setCategoryOrderCustomized,

    /**
     * The sidebar's owner order: stored as it is, and each custom playlist
     * takes its place among the playlists as its own order.
     */
    saveSidebarOwnerOrder(ownerIds) {
      const ids = [...(ownerIds ?? [])];
      const playlistIds = ids
        .filter((id) => typeof id === 'string' && id.startsWith(PLAYLIST_OWNER_PREFIX))
        .map((id) => id.slice(PLAYLIST_OWNER_PREFIX.length));
      return unit(async (announce) => {
        await db.execute('INSERT OR REPLACE INTO prefs (key, value) VALUES (?, ?)', [OWNER_ORDER_PREF, JSON.stringify(ids)]);
        announce('prefs', 'update');
        if (playlistIds.length === 0) return;
        await ctx.runBatch(PLAYLIST_ORDER, positions(playlistIds));
        announce('custom_playlists', 'update');
      });
    },

    /**
     * One owner's categories and links in their new order, each taking its
     * index. Only the order (and a category's folder) is written, so a
     * rename made since the list was read stays. Once stored, the owner
     * keeps this order even when alphabetical order is chosen.
     */
    async saveManualCategoryOrder(ownerId, items) {
      const list = [...(items ?? [])];
      const native = [];
      const links = [];
      list.forEach((item, index) => {
        if (item.kind === 'link') links.push({ id: Number(item.linkId), order: index });
        else native.push({ categoryId: item.categoryId, displayOrder: index, folderId: item.folderId });
      });
      await unit(async (announce) => {
        if (native.length > 0) {
          await ctx.runBatch(CATEGORY_BATCH, native);
          announce('categories', 'update');
        }
        for (const { id, order } of links) {
          await db.execute('UPDATE playlist_category_links SET display_order = ? WHERE id = ?', [order, id]);
        }
        if (links.length > 0) announce('playlist_category_links', 'update');
      });
      setCategoryOrderCustomized(ownerId, true);
    },
  };
}
