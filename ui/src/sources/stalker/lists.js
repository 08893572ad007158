// Readers of the shapes portal answers come in.

function isPlainObject(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

/** True for a portal item flagged censored or locked. */
export function isCensored(censored, lock) {
  return censored === 1 || censored === '1' || lock === 1;
}

export function isSeriesItem(item) {
  return item?.is_series === '1' || item?.is_series === 1 || item?.is_series === true;
}

/** A portal answer as a list, the lenient way (absent, false and empty answers give []). */
export function safeJsonList(value, key = 'js') {
  if (value === undefined || value === false) return [];
  if (Array.isArray(value)) return value;
  const inner = value !== null && typeof value === 'object' && value[key] !== undefined && value[key] !== null
    ? value[key]
    : value;
  if (inner === false || inner === null || inner === undefined) return [];
  if (Array.isArray(inner)) return inner;
  if (isPlainObject(inner)) return Object.keys(inner).length === 0 ? [] : [inner];
  return [];
}

function numberOrUndefined(value) {
  if (value === undefined || value === null || value === '') return undefined;
  const number = Number(value);
  return Number.isFinite(number) ? number : undefined;
}

/** A paged get_ordered_list answer: {items, total_items?, max_page_items?, pages?}. */
export function extractOrderedList(answer) {
  const value = Array.isArray(answer?.js?.data) ? answer.js : answer;
  if (Array.isArray(value)) return { items: value };
  if (isPlainObject(value) && Array.isArray(value.data)) {
    return {
      items: value.data,
      total_items: numberOrUndefined(value.total_items),
      max_page_items: numberOrUndefined(value.max_page_items),
      pages: numberOrUndefined(value.pages),
    };
  }
  return { items: [] };
}

/**
 * A list answer read strictly: a list, or an object whose `key` member is a
 * list; null and false mean "nothing". Any other shape (an error text, an
 * object of another kind) is a broken answer and fails, so it can never be
 * taken for an empty catalogue.
 */
export function strictList(value, what, key = 'data') {
  if (value === null || value === false || value === undefined) return [];
  if (Array.isArray(value)) return value;
  if (isPlainObject(value) && Array.isArray(value[key])) return value[key];
  throw new Error(`Stalker portal returned a malformed answer for ${what}`);
}

/** A get_ordered_list page read strictly (see `strictList`). */
export function strictPage(answer, what) {
  if (answer === null || answer === false || answer === undefined) return { items: [] };
  const page = extractOrderedList(answer);
  if (page.items.length === 0 && !Array.isArray(answer) && !Array.isArray(answer?.data) && !Array.isArray(answer?.js?.data)) {
    throw new Error(`Stalker portal returned a malformed answer for ${what}`);
  }
  return page;
}
