// Which channels the sports searches look at: enabled channels of the enabled
// playlist sources, narrowed to chosen sources and categories.
import { readSources } from '../../epg/index.js';

export const ENABLED_CHANNEL = "(c.enabled IS NULL OR c.enabled NOT IN (0, '0', 'false'))";
// A category list that is not valid JSON gives the channel no categories
// instead of failing the statement for every other channel.
const CATEGORY_LIST = "json_each(CASE WHEN json_valid(c.category_ids) THEN c.category_ids ELSE '[]' END)";

export const marks = (list) => list.map(() => '?').join(', ');

/** The ids of the enabled sources (all of them when the bridge gives no list: none). */
export async function enabledSourceIds(listSources = readSources) {
  const sources = (await listSources()) ?? [];
  return sources.filter((source) => source?.enabled !== false).map((source) => String(source.id));
}

/** The enabled sources narrowed to `chosen` when it is not empty. */
export function narrowSources(enabled, chosen) {
  const wanted = (chosen ?? []).map(String);
  return wanted.length > 0 ? enabled.filter((id) => wanted.includes(id)) : enabled;
}

/** The condition that a channel belongs to one of the categories. */
export function inCategories(categoryIds) {
  return {
    sql: `EXISTS (SELECT 1 FROM ${CATEGORY_LIST} AS cat WHERE cat.value IN (${marks(categoryIds)}))`,
    params: categoryIds.map(String),
  };
}


/** The channel-scope conditions: sources, enabled, and the categories when there are any. */
export function scopeConditions(sourceIds, categoryIds = []) {
  const parts = [
    { sql: `c.source_id IN (${marks(sourceIds)})`, params: sourceIds },
    { sql: ENABLED_CHANNEL, params: [] },
  ];
  if (categoryIds.length > 0) parts.push(inCategories(categoryIds));
  return parts;
}

/** Conditions joined by AND into one clause with its values. */
export const allOf = (parts) => ({
  sql: parts.map((part) => part.sql).join(' AND '),
  params: parts.flatMap((part) => part.params),
});

/** Conditions joined by OR, in brackets. */
export const anyOf = (parts) => ({
  sql: `(${parts.map((part) => `(${part.sql})`).join(' OR ')})`,
  params: parts.flatMap((part) => part.params),
});
