// What both managers share: the name order, literal filter words and the
// small list moves.

/** Names compared ignoring case and accents, digits by their value. */
export const nameCollator = new Intl.Collator(undefined, { sensitivity: 'base', numeric: true });

export const isStoredFalse = (value) => value === false || value === 0 || value === '0' || value === 'false';

/** True when `text` contains `part`, ignoring case; both taken literally. */
export function containsIgnoringCase(text, part) {
  return String(text ?? '').toLowerCase().includes(String(part ?? '').toLowerCase());
}

/** `text` without every occurrence of each word (ignoring case, taken literally), trimmed. */
export function removeFilterWords(text, words) {
  let result = String(text ?? '');
  for (const raw of words ?? []) {
    const word = String(raw ?? '');
    if (word.trim() === '') continue;
    const lowerWord = word.toLowerCase();
    let kept = '';
    let index = 0;
    while (index < result.length) {
      if (result.slice(index, index + word.length).toLowerCase() === lowerWord) {
        index += word.length;
      } else {
        kept += result[index];
        index += 1;
      }
    }
    result = kept;
  }
  return result.trim();
}

/** The list with `displayOrder` renumbered from 0 in list order. */
export const renumber = (list) => list.map((entry, index) => (entry.displayOrder === index ? entry : { ...entry, displayOrder: index }));

export function moveTo(list, from, to) {
  if (from < 0 || to < 0 || from >= list.length || to >= list.length || from === to) return list;
  const next = [...list];
  const [moved] = next.splice(from, 1);
  next.splice(to, 0, moved);
  return renumber(next);
}

/**
 * Swaps entry `id` with its neighbour among the shown ids (`step` -1 up,
 * +1 down), wherever the two lie in the whole list.
 */
export function swapWithShownNeighbour(list, shownIds, id, step, idOf) {
  const at = shownIds.indexOf(id);
  const neighbour = shownIds[at + step];
  if (at < 0 || neighbour === undefined) return list;
  const a = list.findIndex((entry) => idOf(entry) === id);
  const b = list.findIndex((entry) => idOf(entry) === neighbour);
  const next = [...list];
  [next[a], next[b]] = [next[b], next[a]];
  return renumber(next);
}

/** Sorted by the trimmed text `nameOf` gives. */
export function sortByName(list, nameOf) {
  return renumber([...list].sort((a, b) => nameCollator.compare(nameOf(a).trim(), nameOf(b).trim())));
}

/**
 * The pending name a committed edit leaves: the trimmed text, or '' (no
 * own name) when it is empty or the provider's name.
 */
export function committedName(text, providerName) {
  const trimmed = String(text ?? '').trim();
  return trimmed === '' || trimmed === String(providerName ?? '') ? '' : trimmed;
}
