// Reads of channels and programmes by id for the search and watchlist views.

import { db } from '../../library/index.js';
import { decodeDescription, parseCategoryIdList } from '../../epg/index.js';

const CHUNK = 500;

async function readByIds(sql, ids, query) {
  const unique = [...new Set(ids.map(String))];
  const rows = [];
  for (let i = 0; i < unique.length; i += CHUNK) {
    const part = unique.slice(i, i + CHUNK);
    rows.push(...await query(sql.replace('#', part.map(() => '?').join(',')), part));
  }
  return rows;
}

/** Map stream id -> channel row for the given ids. */
export async function readChannelsByIds(ids, query = db.query.bind(db)) {
  const rows = await readByIds('SELECT * FROM channels WHERE stream_id IN (#)', ids, query);
  return new Map(rows.map((row) => [String(row.stream_id), row]));
}

/** Map programme id -> effective programme row (description decoded) for the given ids. */
export async function readProgramsByIds(ids, query = db.query.bind(db)) {
  const rows = await readByIds('SELECT * FROM programs_effective WHERE id IN (#)', ids, query);
  return new Map(rows.map((row) => [String(row.id), { ...row, description: decodeDescription(row.description) }]));
}

/**
 * The source line of a channel found through a programme: the source's name
 * and, when category names are known, " → " and its first category's name.
 */
export function withSourcePlace(channel, sourceNames, categoryNames) {
  const sourceName = sourceNames?.get(String(channel.source_id));
  if (!sourceName) return channel;
  const placed = { ...channel, source_name: sourceName };
  if (categoryNames && categoryNames.size > 0) {
    const [first = null] = parseCategoryIdList(channel.category_ids);
    placed.source_category_display = first === null ? '—' : `${sourceName} → ${categoryNames.get(first) ?? first}`;
  }
  return placed;
}
