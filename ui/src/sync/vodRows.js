// Movie and series rows as the library stores them: provider items brought
// into the writers' shape, with the metadata matched earlier kept.

export const MOVIE_FIELDS = [
  'stream_id', 'source_id', 'category_ids', 'name', 'tmdb_id', 'imdb_id', 'added', 'backdrop_path', 'popularity',
  'match_attempted', 'container_extension', 'rating', 'director', 'year', 'cast', 'plot', 'genre', 'duration_secs',
  'duration', 'stream_icon', 'direct_url', 'release_date', 'title',
];

export const SERIES_FIELDS = [
  'series_id', 'source_id', 'category_ids', 'name', 'tmdb_id', 'imdb_id', 'added', 'backdrop_path', 'popularity',
  'match_attempted', '_stalker_category', 'cover', 'plot', 'cast', 'director', 'genre', 'release_date', 'rating',
  'youtube_trailer', 'episode_run_time', 'title', 'last_modified', 'year', 'stream_type', 'stream_icon', 'direct_url',
  'rating_5based', 'category_id', '_stalker_raw_id',
];

// Matched metadata that a provider sync never overwrites.
const KEPT_METADATA = ['tmdb_id', 'imdb_id', 'popularity', 'match_attempted', 'backdrop_path'];
const INTEGER_FIELDS = new Set(['tmdb_id', 'duration_secs', 'year']);
const REAL_FIELDS = new Set(['popularity', 'rating_5based']);
const NUMBER_OR_TEXT_FIELDS = new Set(['rating']);

const present = (value) => value !== undefined && value !== null && value !== '';

/** An `added` value as ISO text: Unix seconds (number or digits), a date text, else the fallback or now. */
export function addedIso(value, fallback, now) {
  let ms = NaN;
  if (typeof value === 'number') ms = value * 1000;
  else if (typeof value === 'string' && /^\d+$/.test(value.trim())) ms = Number(value.trim()) * 1000;
  else if (typeof value === 'string' && value.trim() !== '') ms = Date.parse(value);
  else return new Date(now).toISOString();
  if (Number.isFinite(ms) && !Number.isNaN(new Date(ms).getTime())) return new Date(ms).toISOString();
  if (present(fallback)) {
    const kept = Date.parse(fallback);
    if (!Number.isNaN(kept)) return new Date(kept).toISOString();
  }
  return new Date(now).toISOString();
}

function integerOf(value) {
  if (typeof value === 'number') return Number.isFinite(value) ? Math.trunc(value) : null;
  if (typeof value === 'string' && /^\s*-?\d+/.test(value)) return Number.parseInt(value, 10);
  return null;
}

function realOf(value) {
  const n = typeof value === 'string' && value.trim() !== '' ? Number(value) : value;
  return typeof n === 'number' && Number.isFinite(n) ? n : null;
}

function textOf(value) {
  if (value === undefined || value === null) return null;
  if (typeof value === 'string') return value;
  if (typeof value === 'number' || typeof value === 'boolean') return String(value);
  return JSON.stringify(value);
}

// Each field in the type its column and the native writers take.
function typed(row, fields) {
  const out = {};
  for (const field of fields) {
    const value = row[field];
    if (INTEGER_FIELDS.has(field)) out[field] = integerOf(value);
    else if (REAL_FIELDS.has(field)) out[field] = realOf(value);
    else if (NUMBER_OR_TEXT_FIELDS.has(field)) out[field] = typeof value === 'number' && Number.isFinite(value) ? value : textOf(value);
    else out[field] = textOf(value);
  }
  out.name ??= '';
  return out;
}

function fullYear(date) {
  if (!present(date)) return null;
  const ms = Date.parse(date);
  return Number.isNaN(ms) ? null : new Date(ms).getUTCFullYear();
}

function normalize(item, preserved, now, fields) {
  const row = { added: addedIso(item.added, preserved?.added, now) };
  if (!present(item.name) && present(item.title)) row.name = item.title;
  for (const field of fields) if (row[field] === undefined) row[field] = item[field];
  if (Array.isArray(row.category_ids)) row.category_ids = JSON.stringify(row.category_ids);
  if (Array.isArray(row.genre)) row.genre = row.genre.join(', ');
  if (Array.isArray(row.backdrop_path)) row.backdrop_path = row.backdrop_path[0];
  const year = fullYear(row.release_date);
  if (year !== null) row.year = year;
  for (const field of KEPT_METADATA) if (present(preserved?.[field])) row[field] = preserved[field];
  if (!present(row.stream_icon) && present(preserved?.stream_icon)) row.stream_icon = preserved.stream_icon;
  return row;
}

/** A movie row from a provider item and the stored row's kept metadata. */
export function normalizeMovieRow(item, preserved = null, now = Date.now()) {
  const row = normalize(item, preserved, now, MOVIE_FIELDS);
  if (!present(row.container_extension)) row.container_extension = 'mp4';
  return typed(row, MOVIE_FIELDS);
}

/** A series row from a provider item and the stored row's kept metadata. */
export function normalizeSeriesRow(item, preserved = null, now = Date.now()) {
  const releaseDate = present(item.releaseDate) ? item.releaseDate : item.release_date ?? item.first_air_date;
  const source = { ...item, release_date: releaseDate ?? item.release_date, title: present(item.title) ? item.title : item.name };
  const row = normalize(source, preserved, now, SERIES_FIELDS);
  if (!present(row.cover) && present(preserved?.cover)) row.cover = preserved.cover;
  return typed(row, SERIES_FIELDS);
}

/** A series row for the page's own table, whose release column is `releaseDate`. */
export function seriesTableRow(row) {
  const { release_date: releaseDate, ...rest } = row;
  return { ...rest, releaseDate };
}
