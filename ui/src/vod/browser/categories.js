// The sidebar's categories: which are shown, their names and order, and
// their grouping by source.
import { compareText } from './textOrder.js';

export const SOURCES_ORDER_PREF = 'vod_sidebar_sources_order';
export const DRAG_HINT_PREF = 'vod_drag_hint_dismissed';

const PREFIX = /^\s*(?:series|movies|movie)\s*-\s*/i;

/** The name a category shows: a leading "Series-", "Movies-" or "Movie-" (any case) dropped, trimmed. */
export const categoryLabel = (name) => String(name ?? '').replace(PREFIX, '').trim();

/** Whether a category row counts as switched on: only false, 0 or their texts switch it off. */
export const isCategoryEnabled = (row) => ![false, 0, '0', 'false'].includes(row?.enabled);

const hasOrder = (row) => row?.display_order !== null && row?.display_order !== undefined && row.display_order !== ''
  && Number.isFinite(Number(row.display_order));

/** By `display_order` where both have one, an ordered row before one without, else by name. */
export function compareCategories(a, b, language) {
  const ordered = [hasOrder(a), hasOrder(b)];
  if (ordered[0] && ordered[1]) {
    const difference = Number(a.display_order) - Number(b.display_order);
    if (difference !== 0) return difference;
  } else if (ordered[0] !== ordered[1]) {
    return ordered[0] ? -1 : 1;
  }
  return compareText(categoryLabel(a.name), categoryLabel(b.name), language);
}

/** The saved source order of a type from the `prefs` value (JSON object type -> ids); [] when none. */
export function savedSourceOrder(prefValue, type) {
  try {
    const parsed = typeof prefValue === 'string' ? JSON.parse(prefValue) : prefValue;
    const list = parsed?.[type];
    return Array.isArray(list) ? list.map(String) : [];
  } catch {
    return [];
  }
}

/** The `prefs` value with the type's source order replaced. */
export function withSourceOrder(prefValue, type, ids) {
  let parsed = {};
  try {
    const read = typeof prefValue === 'string' ? JSON.parse(prefValue) : prefValue;
    if (read && typeof read === 'object' && !Array.isArray(read)) parsed = read;
  } catch {
    // an unreadable value is replaced
  }
  return JSON.stringify({ ...parsed, [type]: ids.map(String) });
}

/**
 * The shown categories grouped by source: `categories` are the type's rows,
 * `enabledSources` the set of enabled source ids (null: not known yet, none
 * is dropped), `sourceNames` id -> name. Groups come by name, then in the
 * saved order (unsaved sources last, by name); categories without a source
 * come after the groups. Answers { groups: [{ sourceId, name, categories }], loose }.
 */
export function groupCategories(categories, { enabledSources = null, sourceNames = new Map(), savedOrder = [], language } = {}) {
  const bySource = new Map();
  const loose = [];
  for (const row of categories) {
    if (!isCategoryEnabled(row)) continue;
    const sourceId = row.source_id === null || row.source_id === undefined || row.source_id === '' ? null : String(row.source_id);
    if (sourceId === null) {
      loose.push(row);
      continue;
    }
    if (enabledSources && !enabledSources.has(sourceId)) continue;
    if (!bySource.has(sourceId)) bySource.set(sourceId, []);
    bySource.get(sourceId).push(row);
  }
  const sort = (rows) => rows.sort((a, b) => compareCategories(a, b, language));
  const nameOf = (id) => sourceNames.get(id) ?? null;
  const byName = (a, b) => compareText(nameOf(a) ?? a, nameOf(b) ?? b, language);
  const saved = savedOrder.map(String);
  const ids = [...bySource.keys()].sort(byName);
  const placed = [
    ...saved.filter((id) => bySource.has(id)),
    ...ids.filter((id) => !saved.includes(id)),
  ];
  return {
    groups: placed.map((sourceId) => ({ sourceId, name: nameOf(sourceId), categories: sort(bySource.get(sourceId)) })),
    loose: sort(loose),
  };
}

/** A drop of one category on another of the same source: every category of it with its new position. */
export function categoryOrderAfterDrop(categories, activeId, overId) {
  const from = categories.findIndex((row) => row.category_id === activeId);
  const to = categories.findIndex((row) => row.category_id === overId);
  if (from < 0 || to < 0 || from === to) return null;
  const moved = [...categories];
  const [row] = moved.splice(from, 1);
  moved.splice(to, 0, row);
  return moved.map((entry, index) => ({ categoryId: entry.category_id, displayOrder: index }));
}

/** The source order after dropping one source on another. */
export function sourceOrderAfterDrop(ids, activeId, overId) {
  const from = ids.indexOf(activeId);
  const to = ids.indexOf(overId);
  if (from < 0 || to < 0 || from === to) return null;
  const moved = [...ids];
  moved.splice(from, 1);
  moved.splice(to, 0, activeId);
  return moved;
}
