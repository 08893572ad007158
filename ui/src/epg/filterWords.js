import { db } from '../library/index.js';

const escapeRegExp = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

/** Removes each filter word (case-insensitive, literal) from a text; answers the text and the words found. */
export function stripFilterWords(text, words) {
  let result = String(text ?? '');
  const matched = [];
  for (const raw of words ?? []) {
    const word = String(raw ?? '').trim();
    if (!word) continue;
    const pattern = new RegExp(escapeRegExp(word), 'gi');
    if (pattern.test(result)) {
      matched.push(word);
      result = result.replace(pattern, '').trim();
    }
  }
  return { text: result, matched };
}

/** The channel with its alias and name stripped of the words; `applied_filter_words` lists what was removed. */
export function applyFilterWords(channel, words) {
  if (!words?.length) return channel;
  const next = { ...channel };
  const found = [];
  if (channel.alias) {
    const stripped = stripFilterWords(channel.alias, words);
    next.alias = stripped.text;
    found.push(...stripped.matched);
  }
  const stripped = stripFilterWords(channel.name, words);
  next.name = stripped.text;
  found.push(...stripped.matched);
  if (found.length > 0) next.applied_filter_words = [...new Set(found)];
  return next;
}

/** Category ids of a channel's `category_ids` (list or JSON text). */
export function parseCategoryIdList(value) {
  if (Array.isArray(value)) return value.map(String);
  if (typeof value === 'string') {
    try {
      const parsed = JSON.parse(value);
      return Array.isArray(parsed) ? parsed.map(String) : [];
    } catch {
      return [];
    }
  }
  return [];
}

/** Filter words of a category row, trimmed, non-empty. */
export function categoryFilterWords(category) {
  const words = parseCategoryIdList(category?.filter_words);
  return words.map((word) => word.trim()).filter(Boolean);
}

/** Strips from each channel the filter words of all its categories. */
export async function applyCategoryFilterWords(channels, query = db.query.bind(db)) {
  const ids = [...new Set(channels.flatMap((channel) => parseCategoryIdList(channel.category_ids)))];
  if (ids.length === 0) return channels;
  const rows = await query(
    'SELECT category_id, filter_words FROM categories WHERE category_id IN (SELECT value FROM json_each(?))',
    [JSON.stringify(ids)],
  );
  const words = new Map(rows.map((row) => [String(row.category_id), categoryFilterWords(row)]));
  return channels.map((channel) => {
    const union = [...new Set(parseCategoryIdList(channel.category_ids).flatMap((id) => words.get(id) ?? []))];
    return union.length ? applyFilterWords(channel, union) : channel;
  });
}
