import i18n from '../../i18n/index.js';

// The fixed startup choices and the texts they read as, in the picker's order.
export const FIXED_CHOICES = Object.freeze([
  { value: '__last__', key: 'settings:livetv.defaultCategory.last' },
  { value: '__all__', key: 'settings:livetv.defaultCategory.all', shownBy: 'showAllChannels' },
  { value: '__favorites__', key: 'settings:livetv.defaultCategory.favorites', shownBy: 'showFavorites' },
  { value: '__watchlist__', key: 'settings:livetv.defaultCategory.watchlist', shownBy: 'showWatchlist' },
  { value: '__recent__', key: 'settings:livetv.defaultCategory.recent', shownBy: 'showRecentlyViewed' },
]);

const CUSTOM_PREFIX = 'custom:';

export const categoryText = (category) => String(category?.alias || category?.category_name || '');

/** The custom group a stored default names, with or without the older "custom:" prefix. */
export function customGroupOf(value, customGroups) {
  const text = String(value ?? '');
  const stripped = text.startsWith(CUSTOM_PREFIX) ? text.slice(CUSTOM_PREFIX.length) : text;
  return (customGroups ?? []).find((group) => group.group_id === text || group.group_id === stripped) ?? null;
}

/**
 * What the default-category button reads for a stored value: a fixed choice,
 * a custom group's name, a category's alias or name, else the value itself (a
 * category that has gone since it was chosen).
 */
export function defaultCategoryLabel(value, grouped, customGroups) {
  if (value === undefined || value === null || value === '') return i18n.t(FIXED_CHOICES[0].key);
  const fixed = FIXED_CHOICES.find((choice) => choice.value === value);
  if (fixed) return i18n.t(fixed.key);
  const group = customGroupOf(value, customGroups);
  if (group) return String(group.name ?? '');
  for (const source of grouped ?? []) {
    const category = source.categories?.find((entry) => String(entry.category_id) === String(value));
    if (category) return categoryText(category);
  }
  return String(value);
}
