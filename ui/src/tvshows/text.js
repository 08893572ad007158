// Small text helpers of the show screens.

/** Drops every run from "<" to the next ">" (TVmaze summaries are HTML). */
export const stripTags = (text) => (typeof text === 'string' ? text.replace(/<[^>]*>/g, '') : '');

/** "S2E7" when both numbers are non-zero, else empty. */
export const episodeCode = (season, number) => (season && number ? `S${season}E${number}` : '');

/** An IMDb title id ("tt" and digits), else null. */
export const imdbTitleId = (value) => (typeof value === 'string' && /^tt\d+$/.test(value) ? value : null);

/** A TVmaze id as a positive safe integer, else null. */
export function tvmazeShowId(value) {
  const number = typeof value === 'string' && /^\d+$/.test(value) ? Number(value) : value;
  return Number.isSafeInteger(number) && number > 0 ? number : null;
}
