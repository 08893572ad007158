// Categories, channels and favourites: single changes, batch updates and the
// preferences that go with them.

import {
  CATEGORY_BATCH,
  CHANNEL_BATCH,
  CUSTOM_GROUP_ORDER_BATCH,
  FAILOVER_PRIORITY_BATCH,
  VOD_CATEGORY_BATCH,
  emptyAsNull,
} from './caseUpdate.js';

const LAST_CATEGORY_KEY = 'lastCategory';
const favoriteOrderKey = (sourceId) => `favorite_source_order:${sourceId}`;


export function createOrganisation(ctx) {
  const { db, unit } = ctx;

  /** All chunks of a batch in one transaction, one notice at the end. */
  const batch = (shape, notifyTable) => (items) => {
    if (!Array.isArray(items) || items.length === 0) return Promise.resolve(0);
    return unit(async (announce) => {
      const changed = await ctx.runBatch(shape, items);
      announce(notifyTable, 'update');
      return changed;
    });
  };

  const setAllCategories = (enabled) => async (sourceId) => {
    await db.execute(`UPDATE categories SET enabled = ${enabled ? 1 : 0} WHERE source_id = ?`, [sourceId]);
    ctx.notify('categories', 'update');
  };

  const updateCategoriesBatch = batch(CATEGORY_BATCH, 'categories');

  return {
    async getLastCategory() {
      return (await db.prefs.get(LAST_CATEGORY_KEY))?.value ?? null;
    },

    setLastCategory(id) {
      return db.prefs.put({ key: LAST_CATEGORY_KEY, value: id });
    },

    updateCategoryEnabled(id, enabled) {
      return db.categories.update(id, { enabled });
    },

    updateCategoryAlias(id, alias) {
      return db.categories.update(id, { alias: emptyAsNull(alias) });
    },

    updateChannelAlias(streamId, alias) {
      return db.channels.update(streamId, { alias: emptyAsNull(alias) });
    },

    enableAllSourceCategories: setAllCategories(true),
    disableAllSourceCategories: setAllCategories(false),

    updateCategoriesOrder(list) {
      return updateCategoriesBatch(
        (list ?? []).map(({ categoryId, displayOrder }) => ({ categoryId, displayOrder })),
      );
    },

    updateChannelsBatch: batch(CHANNEL_BATCH, 'channels'),
    updateCategoriesBatch,
    updateFailoverMembersBatch: batch(FAILOVER_PRIORITY_BATCH, 'failover_group_members'),
    updateCustomGroupChannelsBatch: batch(CUSTOM_GROUP_ORDER_BATCH, 'custom_group_channels'),
    updateVodCategoriesBatch: batch(VOD_CATEGORY_BATCH, 'vodCategories'),

    async setChannelFavorite(streamId, isFavorite) {
      const changed = await db.channels.update(streamId, { is_favorite: isFavorite }, { notifyTable: 'favorites' });
      return changed > 0;
    },

    getFavoriteChannelCount() {
      return db.channels.countWhere('(is_favorite = 1 OR is_favorite = true)');
    },

    async getFavoriteSourceOrder(sourceId) {
      try {
        const list = JSON.parse((await db.prefs.get(favoriteOrderKey(sourceId)))?.value);
        return Array.isArray(list) ? list.filter((id) => typeof id === 'string') : [];
      } catch {
        return [];
      }
    },

    async setFavoriteSourceOrder(sourceId, ids) {
      await db.prefs.put({ key: favoriteOrderKey(sourceId), value: JSON.stringify(ids) });
      ctx.notify('channels', 'update');
    },
  };
}
