import { db } from '../library/index.js';
import { epgCacheConnection } from './cacheFiles.js';
import { applyCategoryFilterWords, applyFilterWords, categoryFilterWords } from './filterWords.js';
import { getRecentChannels } from './recentChannels.js';

const ENABLED = "(c.enabled IS NULL OR c.enabled NOT IN (0, '0', 'false'))";
const CATEGORY_CHANNELS_SQL = [
  'SELECT c.* FROM channels c',
  'JOIN channel_categories cc ON cc.stream_id = c.stream_id',
  'WHERE cc.source_id = ? AND cc.category_id = ?',
  `AND ${ENABLED}`,
].join('\n');
const FAVORITE = '(is_favorite = 1 OR is_favorite = true)';
const OVERRIDE_FIELDS = ['stream_icon', 'logo_background', 'logo_padding', 'epg_channel_id'];
// The override rows of the streams `ids` (a statement answering stream ids) names.
const overridesOf = (ids) => [
  `SELECT stream_id, ${OVERRIDE_FIELDS.join(', ')}`,
  'FROM epg_channel_overrides',
  `WHERE stream_id IN (${ids})`,
].join('\n');
const OVERRIDES_SQL = overridesOf('SELECT value FROM json_each(?)');
// The overrides of a category's channels and of the individual channels it
// lists, read beside the channels rather than after them.
const CATEGORY_OVERRIDES_SQL = overridesOf([
  'SELECT stream_id FROM channel_categories WHERE source_id = ? AND category_id = ?',
  'UNION SELECT stream_id FROM playlist_individual_channels WHERE playlist_id = ? AND parent_category_id = ?',
].join('\n'));
const overridesById = (rows) => new Map(rows.map((row) => [row.stream_id, row]));
// Columns a channel statement can join in (epg_channel_overrides as `alias`)
// so that the overrides come with the rows instead of in a second statement.
const JOINED_PREFIX = 'override__';
export const joinedOverrideColumns = (alias) => OVERRIDE_FIELDS.map((field) => `${alias}.${field} AS ${JOINED_PREFIX}${field}`)
  .join(', ');

/** Splits rows read with `joinedOverrideColumns` into plain channel rows and their overrides by stream id. */
export function splitJoinedOverrides(rows) {
  const overrides = new Map();
  const channels = rows.map((row) => {
    const channel = {};
    const override = {};
    let overridden = false;
    for (const [key, value] of Object.entries(row)) {
      if (!key.startsWith(JOINED_PREFIX)) channel[key] = value;
      else {
        override[key.slice(JOINED_PREFIX.length)] = value;
        if (value !== null && value !== undefined) overridden = true;
      }
    }
    if (overridden) overrides.set(channel.stream_id, override);
    return channel;
  });
  return { channels, overrides };
}

const aliasOrName = (channel) => String(channel.alias || channel.name || '');
const byAliasOrName = (a, b) => aliasOrName(a).localeCompare(aliasOrName(b));
const isDisabled = (channel) => channel.enabled === false || channel.enabled === 0 || channel.enabled === '0'
  || channel.enabled === 'false';
const hasValue = (value) => value !== null && value !== undefined && value !== '';
const inList = (ids) => JSON.stringify([...ids]);

function presentFirst(field) {
  return (a, b) => {
    const x = a[field];
    const y = b[field];
    if (!hasValue(x) && !hasValue(y)) return 0;
    if (!hasValue(x)) return 1;
    if (!hasValue(y)) return -1;
    return Number(x) - Number(y);
  };
}

function byFavoriteOrder(a, b) {
  return presentFirst('fav_order')(a, b) || byAliasOrName(a, b);
}

/** Sorts a channel list that the category did not order itself. */
export function sortChannels(channels, sortOrder) {
  const bySort = (a, b) => {
    if (sortOrder === 'provider') return presentFirst('provider_order')(a, b);
    if (sortOrder === 'number') return presentFirst('channel_num')(a, b) || byAliasOrName(a, b);
    return byAliasOrName(a, b);
  };
  const ordered = channels.filter((channel) => hasValue(channel.display_order));
  if (ordered.length === 0) return [...channels].sort(bySort);
  const rest = channels.filter((channel) => !hasValue(channel.display_order));
  ordered.sort(presentFirst('display_order'));
  return [...ordered, ...rest.sort(bySort)];
}

// Individual channels first by their own order, then the category's channels not among them.
function individualsFirst(individuals, channels) {
  if (individuals.length === 0) return { channels, fixed: false };
  const ids = new Set(individuals.map((channel) => channel.stream_id));
  return { channels: [...individuals, ...channels.filter((channel) => !ids.has(channel.stream_id))], fixed: true };
}

function makeContext(query, enabledSourceIds) {
  const enabled = enabledSourceIds ? [...enabledSourceIds] : null;
  const fromEnabled = (channels) => (enabled ? channels.filter((c) => enabledSourceIds.has(c.source_id)) : channels);
  const individualChannels = (playlistId, parentId) => query(
    `SELECT c.* FROM playlist_individual_channels p JOIN channels c ON c.stream_id = p.stream_id
     WHERE p.playlist_id = ? ${parentId === undefined ? '' : 'AND p.parent_category_id = ?'} ORDER BY p.display_order`,
    parentId === undefined ? [playlistId] : [playlistId, parentId],
  );
  const categoryChannels = (sourceId, categoryId, ordered = true) => query(
    `${CATEGORY_CHANNELS_SQL}${ordered ? '\nORDER BY c.rowid' : ''}`,
    [sourceId, categoryId],
  );
  // Null when unreadable: the overrides are then read again the usual way.
  const categoryOverrides = (sourceId, categoryId) => query(CATEGORY_OVERRIDES_SQL,
    [sourceId, categoryId, sourceId, categoryId]).then(overridesById, () => null);
  return { query, enabled, fromEnabled, individualChannels, categoryChannels, categoryOverrides };
}

async function byRecent(ctx) {
  const recent = getRecentChannels();
  if (recent.length === 0) return [];
  const rows = await ctx.query('SELECT * FROM channels WHERE stream_id IN (SELECT value FROM json_each(?))',
    [inList(recent.map((entry) => entry.streamId))]);
  const byId = new Map(rows.map((row) => [row.stream_id, row]));
  const list = ctx.fromEnabled(recent.map((entry) => byId.get(entry.streamId)).filter(Boolean));
  return applyCategoryFilterWords(list, ctx.query);
}

async function byFavorites(ctx, sourceId, alphabetical) {
  let rows;
  if (sourceId !== undefined) {
    rows = await ctx.query(`SELECT * FROM channels WHERE ${FAVORITE} AND source_id = ?`, [sourceId]);
  } else if (ctx.enabled) {
    rows = await ctx.query(`SELECT * FROM channels WHERE ${FAVORITE} AND source_id IN (SELECT value FROM json_each(?))`,
      [inList(ctx.enabled)]);
  } else {
    rows = await ctx.query(`SELECT * FROM channels WHERE ${FAVORITE}`);
  }
  const list = await applyCategoryFilterWords(rows, ctx.query);
  if (alphabetical) return list.sort(byAliasOrName);
  if (sourceId === undefined) return list.sort(byFavoriteOrder);
  let stored = [];
  try {
    const [pref] = await ctx.query('SELECT value FROM prefs WHERE key = ?', [`favorite_source_order:${sourceId}`]);
    const parsed = JSON.parse(pref?.value ?? '[]');
    if (Array.isArray(parsed)) stored = parsed.map(String);
  } catch {
    stored = [];
  }
  const byId = new Map(list.map((channel) => [channel.stream_id, channel]));
  const first = [...new Set(stored)].map((id) => byId.get(id)).filter(Boolean);
  const placed = new Set(first.map((channel) => channel.stream_id));
  return [...first, ...list.filter((channel) => !placed.has(channel.stream_id)).sort(byFavoriteOrder)];
}

async function byPlaylistCategory(ctx, linkId) {
  const [link] = await ctx.query('SELECT * FROM playlist_category_links WHERE id = ?', [linkId]);
  if (!link) return { channels: [] };
  const channels = await ctx.categoryChannels(link.source_id, link.category_id);
  let individuals = await ctx.individualChannels(link.playlist_id, `link:${linkId}`);
  if (individuals.length === 0) individuals = await ctx.individualChannels(link.source_id, link.category_id);
  return individualsFirst(individuals, channels);
}

async function byPlaylist(ctx, playlistId) {
  const links = await ctx.query('SELECT * FROM playlist_category_links WHERE playlist_id = ? ORDER BY display_order',
    [playlistId]);
  const seen = new Set();
  const out = [];
  const take = (channel) => {
    if (seen.has(channel.stream_id)) return;
    seen.add(channel.stream_id);
    out.push(channel);
  };
  for (const link of links) (await ctx.categoryChannels(link.source_id, link.category_id)).forEach(take);
  (await ctx.individualChannels(playlistId)).forEach(take);
  return out;
}

async function byCustomGroup(ctx, groupId) {
  const rows = await ctx.query(
    `SELECT c.* FROM custom_group_channels g JOIN channels c ON c.stream_id = g.stream_id
     WHERE g.group_id = ? ORDER BY g.display_order`,
    [groupId],
  );
  return ctx.fromEnabled(rows);
}

// Every statement is a round trip to the shell; the independent ones are sent together.
async function byCategory(ctx, categoryId, category) {
  if (!category) return { channels: [], category: null };
  const [channels, individuals, overrides] = await Promise.all([
    ctx.categoryChannels(category.source_id, categoryId),
    ctx.individualChannels(category.source_id, categoryId),
    ctx.categoryOverrides(category.source_id, categoryId),
  ]);
  return { ...individualsFirst(ctx.fromEnabled(individuals), ctx.fromEnabled(channels)), category, overrides };
}

async function chooseChannels(ctx, categoryId, settings) {
  if (categoryId === '__recent__') return { channels: await byRecent(ctx), fixed: true };
  if (categoryId === '__favorites__') {
    return { channels: await byFavorites(ctx, undefined, settings.alwaysSortFavoritesAlphabetically), fixed: true };
  }
  if (categoryId.startsWith('__favsrc_')) {
    const sourceId = categoryId.slice('__favsrc_'.length);
    return { channels: await byFavorites(ctx, sourceId, settings.alwaysSortFavoritesAlphabetically), fixed: true };
  }
  if (categoryId.startsWith('__plcat_')) return byPlaylistCategory(ctx, categoryId.slice('__plcat_'.length));
  if (categoryId.startsWith('__plindiv_')) {
    return { channels: await ctx.individualChannels(categoryId.slice('__plindiv_'.length)), fixed: true };
  }
  if (categoryId.startsWith('__allsrc_pl_')) return { channels: await byPlaylist(ctx, categoryId.slice(12)), fixed: false };
  if (categoryId.startsWith('__allsrc_')) {
    const channels = await ctx.query(
      "SELECT * FROM channels WHERE source_id = ? AND (enabled IS NULL OR enabled NOT IN (0, '0', 'false'))",
      [categoryId.slice('__allsrc_'.length)],
    );
    return { channels, fixed: false };
  }
  const [[group], [category]] = await Promise.all([
    ctx.query('SELECT group_id FROM custom_groups WHERE group_id = ?', [categoryId]),
    ctx.query('SELECT * FROM categories WHERE category_id = ?', [categoryId]),
  ]);
  if (group) return { channels: await byCustomGroup(ctx, categoryId), fixed: true };
  return byCategory(ctx, categoryId, category);
}

async function guideIcons(ctx, channels, overrides, settings, openSql) {
  const icons = new Map();
  const rows = await ctx.query('SELECT id, icon_url FROM epg_channels');
  for (const row of rows) if (row.icon_url) icons.set(row.id, row.icon_url);
  const wanted = [...new Set(channels.map((channel) => overrides.get(channel.stream_id)?.epg_channel_id
    || channel.epg_channel_id).filter(Boolean))];
  for (const link of settings.globalEpgLinks ?? []) {
    const connection = link?.saveEntireEpg ? epgCacheConnection(link.id) : null;
    if (!connection || !openSql || wanted.length === 0) continue;
    try {
      const file = await openSql(connection);
      for (let i = 0; i < wanted.length; i += 500) {
        const part = wanted.slice(i, i + 500);
        const found = await file.select(
          `SELECT id, icon_url FROM epg_channels WHERE id IN (${part.map((_, n) => `$${n + 1}`).join(', ')})`, part);
        for (const row of found) if (row.icon_url && !icons.has(row.id)) icons.set(row.id, row.icon_url);
      }
    } catch {
      // a missing or unreadable cache file adds no icons
    }
  }
  return icons;
}

async function applyOverrides(ctx, channels, settings, openSql, known = null) {
  try {
    const overrides = known
      ?? overridesById(await ctx.query(OVERRIDES_SQL, [inList(channels.map((channel) => channel.stream_id))]));
    const icons = settings.epgPreferEpgLogos ? await guideIcons(ctx, channels, overrides, settings, openSql) : null;
    return channels.map((channel) => {
      const override = overrides.get(channel.stream_id);
      if (!override && !icons) return channel;
      const guideId = override?.epg_channel_id || channel.epg_channel_id;
      const next = { ...channel };
      if (override?.stream_icon) next.stream_icon = override.stream_icon;
      else if (icons?.has(guideId)) next.stream_icon = icons.get(guideId);
      if (hasValue(override?.logo_background)) next.logo_background = override.logo_background;
      if (hasValue(override?.logo_padding)) next.logo_padding = override.logo_padding;
      return next;
    });
  } catch {
    return channels;
  }
}

/**
 * The logo and icon overrides of `useChannels` applied to any channel rows;
 * `overrides` (by stream id, from `splitJoinedOverrides`) spares reading them.
 */
export function applyChannelOverrides(channels, {
  query = db.query.bind(db), settings = {}, openSql = null, overrides = null,
} = {}) {
  return applyOverrides(makeContext(query, null), channels, settings, openSql, overrides);
}

/**
 * The channel list of a live-TV selection (null for all channels) in a sort
 * order: chosen by the selection's form, filter words stripped, logo overrides
 * applied and sorted unless the selection fixes its own order.
 */
export async function loadChannels(categoryId, sortOrder = 'alphabetical', {
  query = db.query.bind(db), enabledSourceIds = null, settings = {}, openSql = null,
} = {}) {
  const ctx = makeContext(query, enabledSourceIds);
  let chosen;
  if (!categoryId) {
    if (enabledSourceIds && enabledSourceIds.size === 0) return [];
    const rows = enabledSourceIds
      ? await query('SELECT * FROM channels WHERE source_id IN (SELECT value FROM json_each(?))', [inList(ctx.enabled)])
      : await query('SELECT * FROM channels');
    chosen = { channels: rows, fixed: false };
  } else {
    chosen = await chooseChannels(ctx, categoryId, settings);
  }
  let channels = chosen.channels.filter((channel) => !isDisabled(channel));
  if (categoryId && !categoryId.startsWith('__')) {
    const category = chosen.category
      ?? (await query('SELECT * FROM categories WHERE category_id = ?', [categoryId]))[0];
    const words = categoryFilterWords(category);
    if (words.length) channels = channels.map((channel) => applyFilterWords(channel, words));
  }
  channels = await applyOverrides(ctx, channels, settings, openSql, chosen.overrides ?? null);
  return chosen.fixed ? channels : sortChannels(channels, sortOrder);
}

/** Tables whose changes can change the channel list of a selection. */
export function channelTables(categoryId, preferEpgLogos) {
  const tables = ['channels', 'epg_channel_overrides'];
  const id = categoryId ?? '';
  if (id === '__recent__' || id === '__favorites__' || id.startsWith('__favsrc_')) tables.push('categories');
  else if (id.startsWith('__plcat_') || id.startsWith('__allsrc_pl_')) {
    tables.push('playlist_category_links', 'playlist_individual_channels');
  } else if (id.startsWith('__plindiv_')) tables.push('playlist_individual_channels');
  else if (id && !id.startsWith('__allsrc_')) {
    tables.push('categories', 'playlist_individual_channels', 'custom_groups', 'custom_group_channels');
  }
  if (preferEpgLogos) tables.push('epg_channels');
  return tables;
}
