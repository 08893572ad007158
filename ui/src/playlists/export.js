// The extended M3U text of a custom playlist, or of a source with the user's
// edits to it. Loaded only when an export is asked for.

import i18n from '../i18n/index.js';
import { db } from '../library/index.js';
import { getSources } from '../platform/sources.js';
import { m3uEntryWriter, m3uHeader } from '../text/m3u.js';
import {
  CUSTOM_SOURCE, LINK_PREFIX, composeWithManualRows, isHidden, linkKey, readCategoryChannelFields, visibleSql,
} from './compose.js';

const defaultDeps = {
  query: (sql, values) => db.query(sql, values),
  getSources: () => getSources(),
  t: (key, options) => i18n.t(key, options),
};

// What an entry is written from, besides what the order rule needs.
const ENTRY_FIELDS = ['stream_id', 'name', 'alias', 'epg_channel_id', 'stream_icon', 'direct_url', 'display_order', 'provider_order'];

const text = (value) => (value === null || value === undefined ? '' : String(value));
const orderOf = (value) => (value === null || value === undefined || value === '' ? 0 : Number(value) || 0);
const collator = new Intl.Collator();

// A category list that is not a JSON array counts as empty.
const UNCATEGORISED = "(CASE WHEN json_valid(category_ids) THEN (CASE WHEN json_type(category_ids) = 'array' "
  + 'THEN json_array_length(category_ids) ELSE 0 END) ELSE 0 END) = 0';

function xtreamGuideUrl(source) {
  if (source?.type !== 'xtream' || !source.username || !source.password || !source.url) return '';
  return `${String(source.url).replace(/\/+$/, '')}/xmltv.php?username=${encodeURIComponent(source.username)}`
    + `&password=${encodeURIComponent(source.password)}`;
}

/** What is exported under an id: {custom, name, guideUrl, type}, or null when nothing has it. */
async function identify(id, { query, getSources: readSources }) {
  const [playlist] = await query('SELECT name FROM custom_playlists WHERE playlist_id = ?', [id]);
  if (playlist) return { custom: true, name: text(playlist.name), guideUrl: '' };
  const answer = await Promise.resolve(readSources()).catch(() => null);
  const source = (answer?.data ?? []).find((entry) => String(entry?.id) === id) ?? null;
  let name = source ? text(source.name) : '';
  let guideUrl = source ? text(source.epg_url) : '';
  const [meta] = await query('SELECT epg_url FROM sourcesMeta WHERE source_id = ?', [id]);
  if (meta) {
    name ||= `Source ${id}`;
    guideUrl ||= text(meta.epg_url);
  }
  if (!guideUrl) guideUrl = xtreamGuideUrl(source);
  if (!name && !meta) return null;
  return { custom: false, name, guideUrl };
}

const LINKS_SQL = 'SELECT l.id, l.source_id, l.category_id, l.custom_name, l.display_order, c.alias, c.category_name '
  + 'FROM playlist_category_links l LEFT JOIN categories c ON c.category_id = l.category_id '
  + 'WHERE l.playlist_id = ? ORDER BY l.display_order, l.id';

const linkBlock = (link) => ({
  key: linkKey(link.id),
  sourceId: text(link.source_id),
  categoryId: text(link.category_id),
  name: text(link.custom_name || link.alias || link.category_name || link.category_id),
  order: orderOf(link.display_order),
});

/** The category blocks of the export in their order. */
async function readBlocks(id, custom, query) {
  const links = (await query(LINKS_SQL, [id])).map(linkBlock);
  if (custom) return links;
  const native = (await query(
    'SELECT category_id, category_name, alias, enabled, display_order FROM categories WHERE source_id = ?',
    [id],
  ))
    .filter((category) => !isHidden(category))
    .map((category) => ({
      key: text(category.category_id),
      sourceId: id,
      categoryId: text(category.category_id),
      name: text(category.alias || category.category_name),
      order: orderOf(category.display_order),
    }));
  return [...native, ...links].sort((a, b) => a.order - b.order || collator.compare(a.name, b.name));
}

/**
 * Every manual row the blocks can be ordered by, read at once: the owner's
 * and, for links without rows of their own, their sources'. Answers
 * block => {rows, owner, parent} as readManualRows does.
 */
async function readAllManualRows(query, ownerId, blocks) {
  const owners = [...new Set([ownerId, ...blocks.filter((b) => b.key.startsWith(LINK_PREFIX)).map((b) => b.sourceId)])];
  const rows = await query(
    'SELECT playlist_id, parent_category_id, stream_id, display_order FROM playlist_individual_channels '
      + 'WHERE playlist_id IN (SELECT value FROM json_each(?)) AND parent_category_id IS NOT NULL ORDER BY display_order, id',
    [JSON.stringify(owners)],
  );
  const byParent = new Map();
  for (const row of rows) {
    const key = `${row.playlist_id}\u001f${row.parent_category_id}`;
    if (!byParent.has(key)) byParent.set(key, []);
    byParent.get(key).push(row);
  }
  return (block) => {
    const own = byParent.get(`${ownerId}\u001f${block.key}`);
    if (own || !block.key.startsWith(LINK_PREFIX)) return { rows: own ?? [], owner: ownerId, parent: block.key };
    return { rows: byParent.get(`${block.sourceId}\u001f${block.categoryId}`) ?? [], owner: block.sourceId, parent: block.categoryId };
  };
}

/**
 * The playlist text of a custom playlist or a source id. Fails with the
 * translated "not found" message when neither has that id; read errors
 * pass through.
 */
export async function generateM3uForPlaylist(id, deps = {}) {
  const { query, t, ...rest } = { ...defaultDeps, ...deps };
  const ownerId = String(id);
  const found = await identify(ownerId, { query, ...rest });
  if (!found) throw new Error(t('playlist:playlistNotFound', { id: ownerId }));

  const lines = [m3uHeader(found.guideUrl ? [['x-tvg-url', found.guideUrl], ['url-tvg', found.guideUrl]] : [])];
  const written = new Set();
  const writeEntry = m3uEntryWriter(['tvg-id', 'tvg-name', 'tvg-logo', 'group-title'], { keepEmpty: true });
  const push = (info, url) => lines.push(info, url);
  const write = (channel, group) => {
    const streamId = text(channel.stream_id);
    if (written.has(streamId)) return;
    written.add(streamId);
    const displayName = text(channel.alias || channel.name);
    const tvgName = displayName.includes(',') ? displayName.replace(/,/g, '') : displayName;
    writeEntry([text(channel.epg_channel_id), tvgName, text(channel.stream_icon), group], displayName, text(channel.direct_url), push);
  };

  const blocks = await readBlocks(ownerId, found.custom, query);
  const manualRowsOf = await readAllManualRows(query, ownerId, blocks);
  for (const block of blocks) {
    const own = await readCategoryChannelFields(query, block.sourceId, block.categoryId, ENTRY_FIELDS);
    const composed = await composeWithManualRows(query, manualRowsOf(block), own);
    for (const { channel } of composed) write(channel, block.name);
  }

  const playlistLevel = await query(
    'SELECT c.* FROM playlist_individual_channels p JOIN channels c ON c.stream_id = p.stream_id '
      + 'WHERE p.playlist_id = ? AND p.parent_category_id IS NULL ORDER BY p.display_order, p.id',
    [ownerId],
  );
  for (const channel of playlistLevel) write(channel, found.name);

  if (!found.custom) {
    const loose = await query(
      `SELECT * FROM channels WHERE source_id = ? AND ${visibleSql()} AND ${UNCATEGORISED} `
        + 'ORDER BY COALESCE(provider_order, 0), rowid',
      [ownerId],
    );
    for (const channel of loose) write(channel, 'Uncategorized');
  }
  return lines.join('\n');
}
