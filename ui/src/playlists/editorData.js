// What the playlist editor reads and the changes it makes that are more than
// one access call: the blocks of the playlist, the browse tree, the search,
// combining a category into the target and the two reorders.

import { arrayMove } from '@dnd-kit/sortable';
import { buildEscapedLikeCondition } from '../epg/index.js';
import {
  CUSTOM_SOURCE, LINK_PREFIX, composeBlock, isHidden, linkKey, readCategoryChannelFields, readCategoryChannels, visibleSql,
} from './compose.js';

export const PLAYLIST_PREFIX = 'playlist:';
export const INDIVIDUAL_PREFIX = 'indiv:';
export const SEARCH_LIMIT = 100;
/** The tables whose changes the editor's lists follow. */
export const EDITOR_TABLES = [
  'custom_playlists', 'playlist_category_links', 'playlist_individual_channels', 'category_folders', 'categories',
  'channels',
];

const text = (value) => (value === null || value === undefined ? '' : String(value));
const orderOf = (value) => (value === null || value === undefined || value === '' ? 0 : Number(value) || 0);
const collator = new Intl.Collator();
const byOrderThenName = (a, b) => a.order - b.order || collator.compare(a.name, b.name);
const hasOrder = (value) => value !== null && value !== undefined && value !== '';

/** Whether P names a custom playlist (else it is a source id). */
export async function isCustomPlaylist(query, ownerId) {
  const [row] = await query('SELECT playlist_id FROM custom_playlists WHERE playlist_id = ?', [ownerId]);
  return Boolean(row);
}

const LINKS_SQL = 'SELECT l.*, c.alias AS category_alias, c.category_name AS linked_name FROM playlist_category_links l '
  + 'LEFT JOIN categories c ON c.category_id = l.category_id WHERE l.playlist_id = ?';

// Visible channels per (source, category) of the given links and categories, in one grouped read.
async function visibleCounts(query, pairs) {
  if (pairs.length === 0) return new Map();
  const rows = await query(
    'SELECT cc.source_id, cc.category_id, COUNT(*) AS n FROM channel_categories cc '
      + 'JOIN channels c ON c.stream_id = cc.stream_id '
      + "WHERE (cc.source_id || char(31) || cc.category_id) IN (SELECT value FROM json_each(?)) "
      + `AND ${visibleSql('c')} GROUP BY cc.source_id, cc.category_id`,
    [JSON.stringify(pairs.map(([source, category]) => `${source}\u001f${category}`))],
  );
  return new Map(rows.map((row) => [`${row.source_id}\u001f${row.category_id}`, Number(row.n) || 0]));
}

/**
 * The blocks of P: a source's own categories (when P is a source) and P's
 * links, sorted by order and then name, each with its visible channel count.
 * Hidden native blocks only with `showHidden`.
 */
export async function loadBlocks(query, ownerId, { isSource, showHidden }) {
  const links = (await query(LINKS_SQL, [ownerId])).map((link) => {
    const own = text(link.custom_name);
    const custom = text(link.source_id) === CUSTOM_SOURCE;
    return {
      key: linkKey(link.id),
      kind: 'link',
      id: String(link.id),
      sourceId: text(link.source_id),
      categoryId: text(link.category_id),
      name: own || text(link.category_alias || link.linked_name || link.category_id),
      ownName: own,
      original: own && !custom ? text(link.category_id) : '',
      order: orderOf(link.display_order),
      storedOrder: link.display_order,
      folderId: link.folder_id || null,
      custom,
      hidden: false,
    };
  });
  const native = isSource
    ? (await query('SELECT * FROM categories WHERE source_id = ?', [ownerId]))
      .filter((category) => showHidden || !isHidden(category))
      .map((category) => ({
        key: text(category.category_id),
        kind: 'native',
        id: text(category.category_id),
        sourceId: ownerId,
        categoryId: text(category.category_id),
        name: text(category.alias || category.category_name),
        ownName: text(category.alias),
        original: category.alias ? text(category.category_name) : '',
        order: orderOf(category.display_order),
        storedOrder: category.display_order,
        folderId: category.folder_id || null,
        custom: false,
        hidden: isHidden(category),
      }))
    : [];
  const blocks = [...native, ...links].sort(byOrderThenName);
  const counts = await visibleCounts(query, blocks.filter((b) => !b.custom).map((b) => [b.sourceId, b.categoryId]));
  const addedCount = await handAddedCounter(query, ownerId, blocks);
  return blocks.map((block) => ({
    ...block,
    count: (counts.get(`${block.sourceId}\u001f${block.categoryId}`) ?? 0) + addedCount(block),
  }));
}

/**
 * Counts, per block, the visible hand-added channels that are not already
 * among its own: the block's rows, or for a link without any, its source's
 * rows for that category.
 */
async function handAddedCounter(query, ownerId, blocks) {
  const owners = [...new Set([ownerId, ...blocks.filter((b) => b.kind === 'link' && !b.custom).map((b) => b.sourceId)])];
  const rows = await query(
    `SELECT p.playlist_id, p.parent_category_id AS parent, p.stream_id, (c.stream_id IS NOT NULL AND ${visibleSql('c')}) AS shown `
      + 'FROM playlist_individual_channels p LEFT JOIN channels c ON c.stream_id = p.stream_id '
      + 'WHERE p.playlist_id IN (SELECT value FROM json_each(?)) AND p.parent_category_id IS NOT NULL',
    [JSON.stringify(owners)],
  );
  const memberships = await query(
    'SELECT cc.stream_id, cc.source_id, cc.category_id FROM channel_categories cc WHERE cc.stream_id IN '
      + '(SELECT stream_id FROM playlist_individual_channels WHERE playlist_id IN (SELECT value FROM json_each(?)) '
      + 'AND parent_category_id IS NOT NULL)',
    [JSON.stringify(owners)],
  );
  const member = new Set(memberships.map((row) => `${row.stream_id}\u001f${row.source_id}\u001f${row.category_id}`));
  const byParent = new Map();
  for (const row of rows) {
    const key = `${row.playlist_id}\u001f${row.parent}`;
    if (!byParent.has(key)) byParent.set(key, []);
    // A hidden or missing channel still counts as a row: it keeps a link from its source's rows.
    byParent.get(key).push(Number(row.shown) ? text(row.stream_id) : null);
  }
  return (block) => {
    let streams = byParent.get(`${ownerId}\u001f${block.key}`);
    if (!streams && block.kind === 'link') streams = byParent.get(`${block.sourceId}\u001f${block.categoryId}`);
    return (streams ?? []).filter((id) => id !== null && !member.has(`${id}\u001f${block.sourceId}\u001f${block.categoryId}`)).length;
  };
}

/** The channels of an expanded block, as [{channel, handAdded}]; hidden ones only with `showHidden`. */
// What a block's rows show and the order rule reads.
const ROW_FIELDS = ['stream_id', 'source_id', 'name', 'alias', 'stream_icon', 'enabled', 'display_order', 'provider_order'];

export async function loadBlockChannels(query, ownerId, block, { showHidden }) {
  const own = block.custom ? [] : await readCategoryChannelFields(query, block.sourceId, block.categoryId, ROW_FIELDS, {
    includeHidden: true,
  });
  const composed = await composeBlock(query, ownerId, block.key, own);
  return showHidden ? composed : composed.filter(({ channel }) => !isHidden(channel));
}

/** P's folders in their order. */
export const loadFolders = (query, ownerId) => query(
  'SELECT folder_id, name, display_order FROM category_folders WHERE playlist_id = ? ORDER BY display_order, created_at',
  [ownerId],
);

/** P's playlist-level channels in their order, with the channel rows (gone ones dropped). */
export const loadIndividualChannels = (query, ownerId) => query(
  'SELECT c.*, p.display_order AS row_order FROM playlist_individual_channels p JOIN channels c ON c.stream_id = p.stream_id '
    + 'WHERE p.playlist_id = ? AND p.parent_category_id IS NULL ORDER BY p.display_order, p.id',
  [ownerId],
);

/** The other custom playlists as browse entries "playlist:" + id. */
export async function loadPlaylistEntries(query, ownerId) {
  const rows = await query('SELECT playlist_id, name FROM custom_playlists WHERE playlist_id <> ? ORDER BY display_order, name',
    [ownerId]);
  return rows.map((row) => ({ id: `${PLAYLIST_PREFIX}${row.playlist_id}`, name: text(row.name), playlistId: text(row.playlist_id) }));
}

/**
 * The categories of one browse entry. A source: its categories by order
 * (those with one first) and name, hidden ones only with `showHidden`. A
 * playlist: its links in order, and "indiv:" for its hand-added channels
 * when it has any.
 */
export async function loadBrowseCategories(query, entry, { showHidden }) {
  if (!entry.playlistId) {
    const rows = await query('SELECT * FROM categories WHERE source_id = ?', [String(entry.id)]);
    return rows
      .filter((category) => showHidden || !isHidden(category))
      .sort((a, b) => {
        const x = hasOrder(a.display_order);
        const y = hasOrder(b.display_order);
        if (x !== y) return x ? -1 : 1;
        return (x ? Number(a.display_order) - Number(b.display_order) : 0)
          || collator.compare(text(a.alias || a.category_name), text(b.alias || b.category_name));
      })
      .map((category) => ({
        key: text(category.category_id),
        kind: 'category',
        sourceId: String(entry.id),
        categoryId: text(category.category_id),
        name: text(category.alias || category.category_name),
        hidden: isHidden(category),
      }));
  }
  const links = await query('SELECT * FROM playlist_category_links WHERE playlist_id = ? ORDER BY display_order, id',
    [entry.playlistId]);
  const list = links.map((link) => ({
    key: linkKey(link.id),
    kind: 'link',
    ownerId: entry.playlistId,
    sourceId: text(link.source_id),
    categoryId: text(link.category_id),
    // Without a name of its own the panel shows the category id (the text is the view's).
    name: text(link.custom_name),
    custom: text(link.source_id) === CUSTOM_SOURCE,
    hidden: false,
  }));
  const [any] = await query('SELECT 1 AS present FROM playlist_individual_channels WHERE playlist_id = ? LIMIT 1',
    [entry.playlistId]);
  if (any) list.push({ key: `${INDIVIDUAL_PREFIX}${entry.playlistId}`, kind: 'individual', ownerId: entry.playlistId, hidden: false });
  return list;
}

/** All hand-added rows of a playlist, their streams in `display_order`. */
const individualStreams = async (query, playlistId) => (await query(
  'SELECT stream_id FROM playlist_individual_channels WHERE playlist_id = ? ORDER BY display_order, id',
  [playlistId],
)).map((row) => text(row.stream_id));

/** The channels a browse category stands for, composed as when it is opened. */
export async function browseCategoryChannels(query, category, { showHidden }) {
  let channels;
  if (category.kind === 'individual') {
    channels = await query(
      'SELECT c.* FROM playlist_individual_channels p JOIN channels c ON c.stream_id = p.stream_id '
        + 'WHERE p.playlist_id = ? ORDER BY p.display_order, p.id',
      [category.ownerId],
    );
  } else {
    const own = category.custom ? [] : await readCategoryChannels(query, category.sourceId, category.categoryId, { includeHidden: true });
    const ownerId = category.kind === 'link' ? category.ownerId : category.sourceId;
    channels = (await composeBlock(query, ownerId, category.key, own)).map(({ channel }) => channel);
  }
  return showHidden ? channels : channels.filter((channel) => !isHidden(channel));
}

/** "Add category link to playlist" for one browse category. */
export async function addBrowseCategory(access, query, ownerId, category) {
  if (category.kind === 'individual') {
    return access.addMultipleIndividualChannelsToPlaylist(ownerId, await individualStreams(query, category.ownerId));
  }
  return access.addCategoryToPlaylist(ownerId, category.sourceId, category.categoryId);
}

/**
 * Combines a browse category into the target block: {outcome} is
 * "noTarget", "empty", "combined" (with `count`, every channel of the
 * category, including those the target had) or "failed".
 */
export async function combineIntoTarget(access, query, ownerId, target, category, { showHidden }) {
  if (!target) return { outcome: 'noTarget' };
  try {
    const channels = await browseCategoryChannels(query, category, { showHidden });
    if (channels.length === 0) return { outcome: 'empty' };
    await access.addChannelsToCategory(ownerId, target, channels.map((channel) => text(channel.stream_id)));
    return { outcome: 'combined', count: channels.length };
  } catch {
    return { outcome: 'failed' };
  }
}

/**
 * The browse search: channels whose name holds every word ("%" and "_"
 * literally), of the listed sources, hidden ones only with `showHidden`,
 * by name, the first 100.
 */
export async function searchEditorChannels(query, term, sourceIds, { showHidden }) {
  const condition = buildEscapedLikeCondition(['name'], term);
  if (!condition.sql || sourceIds.length === 0) return [];
  const hidden = showHidden ? '' : ` AND ${visibleSql()}`;
  return query(
    `SELECT * FROM channels WHERE ${condition.sql}${hidden} AND source_id IN (SELECT value FROM json_each(?)) `
      + `ORDER BY name LIMIT ${SEARCH_LIMIT}`,
    [...condition.params, JSON.stringify(sourceIds.map(String))],
  );
}

/**
 * Search hits grouped by source and then by each of the channel's
 * categories: [{sourceId, groups: [{label, channels}]}]. `categoryLabel(source,
 * id)` names a category, else the id is shown; `uncategorized` labels
 * channels without categories.
 */
export function groupSearchHits(channels, categoryLabel, uncategorized) {
  const sources = new Map();
  for (const channel of channels) {
    const sourceId = text(channel.source_id);
    if (!sources.has(sourceId)) sources.set(sourceId, new Map());
    const groups = sources.get(sourceId);
    let ids;
    try {
      ids = JSON.parse(channel.category_ids ?? '[]');
    } catch {
      ids = [];
    }
    if (!Array.isArray(ids) || ids.length === 0) ids = [null];
    for (const id of ids) {
      const label = id === null ? uncategorized : (categoryLabel(sourceId, String(id)) || String(id));
      const key = id === null ? '' : String(id);
      if (!groups.has(key)) groups.set(key, { key, label, channels: [] });
      groups.get(key).channels.push(channel);
    }
  }
  return [...sources].map(([sourceId, groups]) => ({ sourceId, groups: [...groups.values()] }));
}

/**
 * The block places after dragging `activeKey` onto `overKey`: only the
 * blocks whose stored order differs from their new position, or null when
 * nothing moves.
 */
export function blockOrderChanges(blocks, activeKey, overKey) {
  const from = blocks.findIndex((block) => block.key === activeKey);
  const to = blocks.findIndex((block) => block.key === overKey);
  if (from < 0 || to < 0 || from === to) return null;
  return arrayMove(blocks, from, to)
    .map((block, order) => ({ block, order }))
    .filter(({ block, order }) => !hasOrder(block.storedOrder) || Number(block.storedOrder) !== order)
    .map(({ block, order }) => ({ kind: block.kind, id: block.id, order }));
}

/** The stream ids of a block's shown rows after moving one from `from` to `to`. */
export function movedBlockChannels(shownIds, from, to) {
  if (from === to || from < 0 || to < 0) return null;
  return arrayMove(shownIds, from, to);
}

export const isLinkKey = (key) => String(key).startsWith(LINK_PREFIX);

/**
 * Blocks by folder: {folders: [{folder, blocks}], root}; a block whose
 * folder is empty or no longer exists stands at the root.
 */
export function groupBlocksByFolder(blocks, folders) {
  const known = new Map(folders.map((folder) => [String(folder.folder_id), { folder, blocks: [] }]));
  const root = [];
  for (const block of blocks) {
    const section = block.folderId ? known.get(String(block.folderId)) : null;
    if (section) section.blocks.push(block);
    else root.push(block);
  }
  return { folders: [...known.values()], root };
}
