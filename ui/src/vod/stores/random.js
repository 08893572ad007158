// Ids and shuffles of the VOD stores, over one random source (0 <= r < 1)
// that tests replace.

/** `count` random base-36 characters. */
export function randomPart(random = Math.random, count = 5) {
  let text = '';
  while (text.length < count) text += Math.floor(random() * 36).toString(36);
  return text;
}

/** A shuffled copy (Fisher–Yates: from the end, each place swaps with one at or before it). */
export function shuffled(list, random = Math.random) {
  const copy = [...list];
  for (let i = copy.length - 1; i >= 1; i -= 1) {
    const j = Math.floor(random() * (i + 1));
    [copy[i], copy[j]] = [copy[j], copy[i]];
  }
  return copy;
}
