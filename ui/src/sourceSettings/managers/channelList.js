// The channel manager's working copy of one category's channels.

import { containsIgnoringCase, isStoredFalse, nameCollator, removeFilterWords, renumber } from './sorting.js';

const hasValue = (value) => value !== null && value !== undefined && value !== '';

function byValue(field) {
  return (a, b) => {
    const x = hasValue(a[field]);
    const y = hasValue(b[field]);
    if (x && y) return Number(a[field]) - Number(b[field]);
    return x === y ? 0 : (x ? -1 : 1);
  };
}

const SORT_FIELDS = { provider: 'provider_order', number: 'channel_num' };

/**
 * The list: the channels of the stored custom order in that order, then the
 * rest by display order (with one before without), then by the sort order's
 * field (with a value first), then by alias or name.
 */
export function buildChannelEntries({ channels = [], customOrder = [], sortOrder = 'number', pending = {} }) {
  const entries = channels.map((row) => ({
    streamId: String(row.stream_id),
    name: row.name ?? '',
    storedAlias: row.alias ?? '',
    alias: pending[String(row.stream_id)] ?? row.alias ?? '',
    enabled: !isStoredFalse(row.enabled),
    displayOrder: hasValue(row.display_order) ? Number(row.display_order) : null,
    provider_order: row.provider_order,
    channel_num: row.channel_num,
  }));
  const position = new Map(customOrder.map((id, index) => [String(id), index]));
  const ordered = entries.filter((entry) => position.has(entry.streamId))
    .sort((a, b) => position.get(a.streamId) - position.get(b.streamId));
  const field = SORT_FIELDS[sortOrder];
  const rest = entries.filter((entry) => !position.has(entry.streamId)).sort((a, b) => (
    byValue('displayOrder')(a, b)
    || (field ? byValue(field)(a, b) : 0)
    || nameCollator.compare(a.alias || a.name, b.alias || b.name)
  ));
  return renumber([...ordered, ...rest]);
}

/** The row's shown name and the provider's name shown beside it (or null). */
export function channelLabel(entry, filterWords) {
  const base = entry.alias || entry.name;
  const shown = removeFilterWords(base, filterWords);
  return { text: shown, original: entry.alias || shown !== base ? entry.name : null };
}

export function shownChannels(list, { search = '', hideDisabled = false } = {}) {
  return list.filter((entry) => (!hideDisabled || entry.enabled)
    && (!search || containsIgnoringCase(entry.name, search) || containsIgnoringCase(entry.alias, search)));
}

/** The list with one more filter word, when the trimmed word is new and not empty. */
export function addFilterWord(words, text) {
  const word = String(text ?? '').trim();
  return word === '' || words.includes(word) ? words : [...words, word];
}

/** The custom-order rows of a saved order: one per channel, in list order. */
export function customOrderRows(list, { ownerId, categoryId, now }) {
  return list.map((entry, index) => ({
    playlist_id: ownerId,
    stream_id: entry.streamId,
    parent_category_id: categoryId,
    display_order: index,
    added_at: now,
  }));
}
