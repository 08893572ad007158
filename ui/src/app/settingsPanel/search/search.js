// Finding settings in the index, grouping the matches by tab and marking the
// match in a label. All pure: the panel renders what these answer.

/** Entries whose label or description holds the query (case-insensitive, not trimmed), in index order. */
export function searchSettings(index, query) {
  if (typeof query !== 'string' || query.trim() === '') return [];
  const needle = query.toLowerCase();
  return index.filter((entry) => entry.label.toLowerCase().includes(needle)
    || (typeof entry.description === 'string' && entry.description.toLowerCase().includes(needle)));
}

/** One group per tab, in the order each tab first appears among the matches. */
export function groupResults(matches) {
  const groups = new Map();
  for (const entry of matches) {
    if (!groups.has(entry.tabId)) groups.set(entry.tabId, { tabId: entry.tabId, entries: [] });
    groups.get(entry.tabId).entries.push(entry);
  }
  return [...groups.values()];
}

/**
 * A label split around the first case-insensitive occurrence of the query:
 * [{ text, match }] pieces; a label without the query is one plain piece.
 */
export function highlightLabel(label, query) {
  const at = query ? label.toLowerCase().indexOf(query.toLowerCase()) : -1;
  if (at < 0) return [{ text: label, match: false }];
  const end = at + query.length;
  return [
    { text: label.slice(0, at), match: false },
    { text: label.slice(at, end), match: true },
    { text: label.slice(end), match: false },
  ].filter((piece) => piece.text !== '');
}
