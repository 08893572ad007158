// Reading what the managers show and writing what they save. Each save is one
// library transaction: a failed statement leaves nothing half written.

import { parseCategoryIdList } from '../../epg/index.js';
import { LINK_PREFIX, ownerIdOf } from './categoryList.js';
import { customOrderRows } from './channelList.js';

export async function loadCategoryRows(db, ownerId) {
  const [categories, links, folders] = await Promise.all([
    db.query('SELECT category_id, source_id, category_name, alias, enabled, display_order, folder_id FROM categories WHERE source_id = ?', [ownerId]),
    db.query('SELECT id, playlist_id, source_id, category_id, custom_name, display_order, folder_id FROM playlist_category_links WHERE playlist_id = ?', [ownerId]),
    db.query('SELECT folder_id, playlist_id, name, display_order, created_at FROM category_folders WHERE playlist_id = ? ORDER BY display_order', [ownerId]),
  ]);
  const linkedIds = [...new Set(links.map((link) => String(link.category_id)))];
  const linkedRows = linkedIds.length === 0 ? [] : await db.query(
    'SELECT category_id, category_name, alias FROM categories WHERE category_id IN (SELECT value FROM json_each(?))',
    [JSON.stringify(linkedIds)],
  );
  return { categories, links, folders, linked: new Map(linkedRows.map((row) => [String(row.category_id), row])) };
}

/**
 * The channels of a category (or of the category a link points at), its
 * stored custom order and its filter words.
 */
export async function loadChannelRows(db, { categoryId, sourceId }) {
  const ownerId = ownerIdOf(sourceId);
  const isLink = String(categoryId).startsWith(LINK_PREFIX);
  let channelSource = ownerId;
  let channelCategory = String(categoryId);
  if (isLink) {
    const [link] = await db.query('SELECT source_id, category_id FROM playlist_category_links WHERE id = ?', [Number(String(categoryId).slice(LINK_PREFIX.length))]);
    channelSource = String(link?.source_id ?? '');
    channelCategory = String(link?.category_id ?? '');
  }
  const channels = await db.query(
    `SELECT stream_id, source_id, name, alias, enabled, display_order, provider_order, channel_num FROM channels
      WHERE source_id = ? AND EXISTS (SELECT 1 FROM json_each(channels.category_ids) WHERE value = ?)`,
    [channelSource, channelCategory],
  );
  const orderOf = (owner, category) => db.query(
    'SELECT stream_id FROM playlist_individual_channels WHERE playlist_id = ? AND parent_category_id = ? ORDER BY display_order',
    [owner, category],
  );
  let order = await orderOf(ownerId, String(categoryId));
  if (isLink && order.length === 0) order = await orderOf(channelSource, channelCategory);
  let filterWords = [];
  if (!isLink) {
    const [category] = await db.query('SELECT filter_words FROM categories WHERE category_id = ?', [String(categoryId)]);
    filterWords = parseCategoryIdList(category?.filter_words).map((word) => word.trim()).filter(Boolean);
  }
  return { ownerId, isLink, channels, customOrder: order.map((row) => String(row.stream_id)), filterWords };
}

/** Writes a category manager's plan (see categorySavePlan). */
export async function saveCategoryPlan({ db, access, notify }, plan) {
  await db.transaction('rw', ['categories', 'playlist_category_links'], async () => {
    await access.updateCategoriesBatch(plan.categories);
    for (const link of plan.links) {
      const named = Object.hasOwn(link, 'custom_name');
      await db.execute(
        `UPDATE playlist_category_links SET display_order = ?, folder_id = ?${named ? ', custom_name = ?' : ''} WHERE id = ?`,
        [link.display_order, link.folder_id, ...(named ? [link.custom_name] : []), link.id],
      );
    }
  });
  if (plan.links.length > 0) notify('playlist_category_links', 'update');
}

/**
 * Writes a channel manager's save: the enabled flags, the edited names, the
 * custom order (when it changed: every channel, in list order) and the
 * filter words (not for a link).
 */
export async function saveChannelPlan({ db, access, notify, now }, { list, pending, orderChanged, filterWords, ownerId, categoryId, isLink }) {
  await db.transaction('rw', ['channels', 'playlist_individual_channels', 'categories'], async () => {
    await access.updateChannelsBatch(list.map((entry) => ({ streamId: entry.streamId, enabled: entry.enabled })));
    const names = Object.entries(pending).map(([streamId, alias]) => ({ streamId, alias }));
    if (names.length > 0) await access.updateChannelsBatch(names);
    if (orderChanged) {
      await db.execute('DELETE FROM playlist_individual_channels WHERE playlist_id = ? AND parent_category_id = ?', [ownerId, String(categoryId)]);
      for (const row of customOrderRows(list, { ownerId, categoryId: String(categoryId), now: now() })) {
        await db.execute(
          'INSERT INTO playlist_individual_channels (playlist_id, stream_id, parent_category_id, display_order, added_at) VALUES (?, ?, ?, ?, ?)',
          [row.playlist_id, row.stream_id, row.parent_category_id, row.display_order, row.added_at],
        );
      }
    }
    if (!isLink) {
      await db.execute('UPDATE categories SET filter_words = ? WHERE category_id = ?', [JSON.stringify(filterWords), String(categoryId)]);
    }
  });
  if (orderChanged) notify('playlist_individual_channels', 'update');
  if (!isLink) notify('categories', 'update');
}
