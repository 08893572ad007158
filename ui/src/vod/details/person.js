// A TMDB person's filmography as the person view shows it.

const KNOWN_FOR_LIMIT = 12;
const OTHER_WORK_LIMIT = 24;
const OTHER_WORK_MINIMUM = 4;
const MIN_LINK_TITLE = 4;
export const WRITING_JOBS = ['Writer', 'Screenplay', 'Story', 'Teleplay', 'Author', 'Novel', 'Original Story'];
export const PRODUCING_JOBS = ['Producer', 'Executive Producer'];

const popularity = (credit) => Number(credit.popularity) || 0;
const byPopularity = (a, b) => popularity(b) - popularity(a);
const votes = (credit) => (Number(credit.vote_count) || 0) * (credit.media_type === 'tv' ? 2 : 1);
export const creditTitle = (credit) => credit.title || credit.name || '';
export const creditYear = (credit) => String(credit.release_date || credit.first_air_date || '').slice(0, 4);

function uniqueBy(credits, keyOf) {
  const best = new Map();
  for (const credit of credits) {
    const key = keyOf(credit);
    const held = best.get(key);
    if (!held || popularity(credit) > popularity(held)) best.set(key, credit);
  }
  return [...best.values()];
}

const hiddenRole = (credit) => /\(uncredited\)|archive footage/i.test(String(credit.character ?? ''));

/** The rows of a person's page: [{key, credits}] with keys knownFor, movies, tv, directing, writing, producing, other. */
export function filmography(person) {
  const combined = person?.combined_credits ?? {};
  const cast = uniqueBy(combined.cast ?? [], (c) => `${c.media_type}|${c.id}|${c.job ?? ''}`).sort(byPopularity);
  const crew = [...(combined.crew ?? [])].sort(byPopularity);
  const department = person?.known_for_department;
  const acting = !department || department === 'Acting';
  const pool = acting
    ? cast.filter((credit) => !hiddenRole(credit))
    : uniqueBy(crew.filter((credit) => credit.department === department), (c) => `${c.media_type}|${c.id}`);
  const knownFor = [...pool].sort((a, b) => votes(b) - votes(a)).slice(0, KNOWN_FOR_LIMIT);
  const withJobs = (jobs) => crew.filter((credit) => jobs.includes(credit.job));
  const named = new Set(['Director', ...WRITING_JOBS, ...PRODUCING_JOBS]);
  const other = crew.filter((credit) => !named.has(credit.job));
  const rows = [
    { key: 'knownFor', credits: knownFor },
    { key: 'movies', credits: cast.filter((credit) => credit.media_type === 'movie') },
    { key: 'tv', credits: cast.filter((credit) => credit.media_type === 'tv') },
    { key: 'directing', credits: withJobs(['Director']) },
    { key: 'writing', credits: withJobs(WRITING_JOBS) },
    { key: 'producing', credits: withJobs(PRODUCING_JOBS) },
    { key: 'other', credits: other.length >= OTHER_WORK_MINIMUM ? other.slice(0, OTHER_WORK_LIMIT) : [] },
  ];
  return rows.filter((row) => row.credits.length > 0);
}

const escapeRegExp = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

/**
 * The biography as pieces [{text}] and [{text, credit}]: every credit title
 * of four characters or more, as a whole word, becomes a link piece (longest
 * titles first; a title of several credits links the most popular). The view
 * draws the pieces as text and link elements, so nothing of the text is HTML.
 */
export function biographyPieces(text, credits) {
  const biography = String(text ?? '');
  const byTitle = new Map();
  for (const credit of [...credits].sort(byPopularity)) {
    const title = creditTitle(credit).trim();
    if (title.length >= MIN_LINK_TITLE && !byTitle.has(title.toLowerCase())) byTitle.set(title.toLowerCase(), credit);
  }
  if (!biography || byTitle.size === 0) return biography ? [{ text: biography }] : [];
  const titles = [...byTitle.keys()].sort((a, b) => b.length - a.length).map(escapeRegExp);
  const pattern = new RegExp(`(?<![\\p{L}\\p{N}])(?:${titles.join('|')})(?![\\p{L}\\p{N}])`, 'giu');
  const pieces = [];
  let at = 0;
  for (const match of biography.matchAll(pattern)) {
    if (match.index > at) pieces.push({ text: biography.slice(at, match.index) });
    pieces.push({ text: match[0], credit: byTitle.get(match[0].toLowerCase()) });
    at = match.index + match[0].length;
  }
  if (at < biography.length) pieces.push({ text: biography.slice(at) });
  return pieces;
}

/** A credit as a catalogue item for the caller. `image(path, size)` gives image addresses. */
export function creditToItem(credit, image) {
  const rating = Number(credit.vote_average);
  return {
    id: `tmdb:${credit.id}`,
    type: credit.media_type === 'tv' ? 'series' : 'movie',
    name: creditTitle(credit),
    poster: credit.poster_path ? image(credit.poster_path, 'w342') : undefined,
    background: credit.backdrop_path ? image(credit.backdrop_path, 'original') : undefined,
    year: creditYear(credit) || undefined,
    imdbRating: rating > 0 ? rating.toFixed(1) : undefined,
  };
}

/** Age in whole years at `until` (a date text or now) from a birthday text; null when unknown. */
export function ageOf(birthday, until, now = new Date()) {
  const born = birthday ? new Date(birthday) : null;
  if (!born || Number.isNaN(born.getTime())) return null;
  const end = until ? new Date(until) : now;
  let age = end.getUTCFullYear() - born.getUTCFullYear();
  const beforeBirthday = end.getUTCMonth() < born.getUTCMonth()
    || (end.getUTCMonth() === born.getUTCMonth() && end.getUTCDate() < born.getUTCDate());
  if (beforeBirthday) age -= 1;
  return age >= 0 ? age : null;
}
