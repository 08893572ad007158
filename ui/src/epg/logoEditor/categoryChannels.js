// The channels one sidebar category shows in the logo editor, in display
// order, and the logo background and padding stored for each of them.

import { db as libraryDb } from '../../library/index.js';
import { normalizeLogoPadding } from '../../logos/index.js';

export const LINK_PREFIX = 'link:';

// json_each fails the whole statement on a list that is not JSON, so one
// damaged channel row would empty the category; such a row is left out instead.
const IN_SOURCE_CATEGORY = [
  'source_id = ?',
  'AND CASE WHEN json_valid(category_ids) THEN EXISTS (SELECT 1 FROM json_each(category_ids) WHERE value = ?) ELSE 0 END',
  "AND (enabled IS NULL OR enabled NOT IN (0, '0', 'false'))",
].join(' ');
const MANUAL_ENTRIES = 'playlist_id = ? AND parent_category_id = ?';

/** The library reads the editor makes; tests build them over their own database. */
export function createLogoEditorReads(db = libraryDb) {
  return {
    readLink: (id) => db.playlistCategoryLinks.get(id),
    channelsWhere: (clause, values) => db.channels.whereRaw(clause, values).toArray(),
    channelsInCategory: (categoryId) => db.channels.where('category_ids').equals(categoryId).toArray(),
    channelsByIds: (ids) => db.channels.where('stream_id').anyOf(ids).toArray(),
    manualEntriesWhere: (clause, values) => db.playlistIndividualChannels.whereRaw(clause, values).toArray(),
    overridesOf: (ids) => db.epgChannelOverrides.where('stream_id').anyOf(ids).toArray(),
  };
}

const byOrder = (a, b) => (Number(a.display_order) || 0) - (Number(b.display_order) || 0);

async function readSource(reads, categoryId, sourceId) {
  if (!categoryId.startsWith(LINK_PREFIX)) {
    const base = sourceId
      ? await reads.channelsWhere(IN_SOURCE_CATEGORY, [sourceId, categoryId])
      : await reads.channelsInCategory(categoryId);
    const manual = sourceId ? await reads.manualEntriesWhere(MANUAL_ENTRIES, [sourceId, categoryId]) : [];
    return { base, manual };
  }
  const linkId = categoryId.slice(LINK_PREFIX.length);
  const link = await reads.readLink(/^\d+$/.test(linkId) ? Number(linkId) : linkId);
  if (!link) return { base: [], manual: [] };
  const base = await reads.channelsWhere(IN_SOURCE_CATEGORY, [link.source_id, link.category_id]);
  let manual = await reads.manualEntriesWhere(MANUAL_ENTRIES, [link.playlist_id, `${LINK_PREFIX}${link.id}`]);
  if (manual.length === 0) manual = await reads.manualEntriesWhere(MANUAL_ENTRIES, [link.source_id, link.category_id]);
  return { base, manual };
}

/** The category's channels: its manually ordered ones first, then the rest of its channels in their own order. */
export async function loadCategoryChannels(reads, { categoryId, sourceId }) {
  const { base, manual } = await readSource(reads, String(categoryId ?? ''), sourceId);
  if (manual.length === 0) return base;
  const entries = [...manual].sort(byOrder);
  const ids = [...new Set(entries.map((entry) => String(entry.stream_id)))];
  const found = new Map((await reads.channelsByIds(ids)).map((channel) => [String(channel.stream_id), channel]));
  const first = ids.map((id) => found.get(id)).filter(Boolean);
  const listed = new Set(first.map((channel) => String(channel.stream_id)));
  return [...first, ...base.filter((channel) => !listed.has(String(channel.stream_id)))];
}

/** Stream id -> background ("auto" when none is stored) and -> padding (null follows the global setting). */
export async function loadLogoChoices(reads, channels) {
  const ids = channels.map((channel) => channel.stream_id);
  const rows = ids.length ? await reads.overridesOf(ids) : [];
  const stored = new Map(rows.map((row) => [String(row.stream_id), row]));
  const background = {};
  const padding = {};
  for (const id of ids) {
    const row = stored.get(String(id));
    const value = row?.logo_background;
    background[id] = typeof value === 'string' && value.trim() !== '' ? value : 'auto';
    padding[id] = normalizeLogoPadding(row?.logo_padding) ?? null;
  }
  return { background, padding };
}
