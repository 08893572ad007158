// The wizard's choices as plain values: the allowed countries and the source
// and category scopes, where "nothing chosen" means everything.

/** The country codes written in the field: split at commas, trimmed, upper-cased. */
export function parseCountryText(text) {
  return String(text ?? '').split(',').map((code) => code.trim().toUpperCase()).filter(Boolean);
}

/** The field's text after a chip toggled its code. */
export function toggleCountryText(text, code) {
  const codes = parseCountryText(text);
  const next = codes.includes(code) ? codes.filter((entry) => entry !== code) : [...codes, code];
  return next.join(', ');
}

/**
 * The chosen sources after a box was clicked. An empty choice stands for all
 * sources (every box shows ticked), so a click from there keeps only that one.
 */
export function toggleSource(selected, id) {
  if (selected.length === 0) return [id];
  return selected.includes(id) ? selected.filter((entry) => entry !== id) : [...selected, id];
}

/**
 * Category choice: `null` is all categories; a list is an explicit choice,
 * an empty one included. Unticking from the all state starts from every
 * category of the offered ones minus the unticked.
 */
export function toggleCategories(selection, ids, checked, offeredIds) {
  const base = selection ?? offeredIds;
  if (checked) return [...new Set([...base, ...ids])];
  const dropped = new Set(ids);
  return base.filter((id) => !dropped.has(id));
}

export const isCategoryChosen = (selection, id) => selection === null || selection.includes(id);

/** The categories of the offered sources, grouped per source and narrowed by the search text. */
export function categoryTree(sources, categories, search) {
  const needle = search.trim().toLowerCase();
  return sources.flatMap((source) => {
    const own = categories.filter((category) => String(category.source_id) === String(source.id));
    const sourceHit = needle !== '' && String(source.name).toLowerCase().includes(needle);
    const shown = needle === '' || sourceHit
      ? own
      : own.filter((category) => category.label.toLowerCase().includes(needle));
    return shown.length > 0 ? [{ source, categories: shown }] : [];
  });
}

/** The options handed to the grouping. */
export function groupingOptions(rules, sourceSelection, categorySelection) {
  return {
    stripCountryPrefixes: rules.stripCountryPrefixes,
    groupQualityVariants: rules.groupQualityVariants,
    matchByCallsign: rules.matchByCallsign,
    feedMode: rules.feedMode,
    minConfidence: rules.minConfidence,
    countryMode: rules.countryMode,
    acceptableCountries: parseCountryText(rules.countryText),
    sourceIds: sourceSelection.length > 0 ? sourceSelection : undefined,
    categoryIds: categorySelection && categorySelection.length > 0 ? categorySelection : undefined,
  };
}

export const DEFAULT_RULES = {
  stripCountryPrefixes: true,
  groupQualityVariants: true,
  matchByCallsign: true,
  feedMode: 'merge_neutral_east',
  minConfidence: 0.8,
  countryMode: 'same_only',
  countryText: 'US, CA',
};
