// A channel counts as enabled unless its column says otherwise.
export const isEnabledChannel = (channel) => {
  const flag = channel?.enabled;
  return flag === null || flag === undefined || !(flag === 0 || flag === false || flag === '0' || flag === 'false');
};

const sortName = (channel) => String(channel?.alias || channel?.name || '');

// Plain code-unit order, the order SQLite's ORDER BY gives the same rows, so
// rows that arrive sorted stay as they are.
export function byChannelNumberThenName(a, b) {
  const diff = (Number(a?.channel_num) || 0) - (Number(b?.channel_num) || 0);
  if (diff !== 0) return diff;
  const left = sortName(a);
  const right = sortName(b);
  if (left === right) return 0;
  return left < right ? -1 : 1;
}

export function firstCategoryOf(channel) {
  return categoryIdsOf(channel)[0] ?? null;
}

const sameChannel = (a, b) => a?.stream_id === b?.stream_id;

/**
 * The list a channel step moves through: the shown list when the channel is in
 * it, else the enabled channels of its source in its first category, else all
 * enabled channels of its source. `sourceChannels` is that source's rows.
 */
export function findZapList(channel, currentList, sourceChannels = []) {
  const shown = Array.isArray(currentList) ? currentList : [];
  const index = shown.findIndex((entry) => sameChannel(entry, channel));
  if (index >= 0) return { list: shown, index, resolvedCategoryId: null };
  const own = sourceChannels.filter((entry) => entry?.source_id === channel?.source_id && isEnabledChannel(entry));
  const categoryId = firstCategoryOf(channel);
  if (categoryId !== null) {
    const inCategory = own.filter((entry) => hasCategory(entry, categoryId)).sort(byChannelNumberThenName);
    const at = inCategory.findIndex((entry) => sameChannel(entry, channel));
    if (at >= 0) return { list: inCategory, index: at, resolvedCategoryId: categoryId };
  }
  const all = [...own].sort(byChannelNumberThenName);
  return { list: all, index: all.findIndex((entry) => sameChannel(entry, channel)), resolvedCategoryId: null };
}

function hasCategory(channel, categoryId) {
  const raw = channel?.category_ids;
  // Most rows of a large source are told apart without parsing their list.
  if (typeof raw === 'string' && !raw.includes(categoryId)) return false;
  return categoryIdsOf(channel).includes(categoryId);
}

function categoryIdsOf(channel) {
  let ids = channel?.category_ids;
  if (typeof ids === 'string') {
    try {
      ids = JSON.parse(ids);
    } catch {
      return [];
    }
  }
  return Array.isArray(ids) ? ids.map(String) : [];
}

/** The neighbour one step away, wrapping at both ends; null for an empty list. */
export function stepInList(list, index, step) {
  if (!Array.isArray(list) || list.length === 0) return null;
  if (index < 0) return list[step > 0 ? 0 : list.length - 1];
  const next = (index + (step > 0 ? 1 : -1) + list.length) % list.length;
  return list[next];
}
