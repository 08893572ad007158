// The station card's texts.
const NOISY = /[[\]{\-_,]/;
const MAX_GROUP_LENGTH = 35;

// A group name worth showing: no provider markup, short, more than a letter.
function usable(text) {
  if (typeof text !== 'string') return null;
  const trimmed = text.trim();
  return !NOISY.test(trimmed) && trimmed.length < MAX_GROUP_LENGTH && trimmed.length > 1 ? trimmed : null;
}

function firstCategoryId(ids) {
  let list = ids;
  if (typeof ids === 'string') {
    try {
      list = JSON.parse(ids);
    } catch {
      return null;
    }
  }
  return Array.isArray(list) && list.length > 0 && list[0] !== null && list[0] !== undefined ? String(list[0]) : null;
}

/** The group line: the category name shown for the channel, else its first category id, when either reads well. */
export function groupLabel(categoryName, channel) {
  return usable(categoryName) ?? usable(firstCategoryId(channel?.category_ids));
}

export const stationTitle = (channel, t) => channel?.name || t('player:radioStation');
