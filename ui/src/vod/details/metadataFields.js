// The metadata editor's fields: read from an override or the row, written back trimmed.

const trimmed = (value) => {
  const text = String(value ?? '').trim();
  return text === '' ? null : text;
};

/** The fields the editor opens with. */
export function editorFields(row, override) {
  if (override) {
    return {
      title: override.title ?? '', year: override.year ?? '', tmdbId: override.tmdb_id ? String(override.tmdb_id) : '',
      poster: override.poster ?? '', plot: override.plot ?? '',
    };
  }
  return {
    title: row.title || row.name || '',
    year: String(row.year ?? '').replace(/"/g, ''),
    tmdbId: Number(row.tmdb_id) > 0 ? String(row.tmdb_id) : '',
    poster: row.stream_icon || row.cover || '',
    plot: row.plot ?? '',
  };
}

/** The override the editor saves: each field trimmed, empty as none, a TMDB id of 0 as none. */
export function overrideFromFields(fields) {
  const tmdbId = Number.parseInt(String(fields.tmdbId ?? '').replace(/\D/g, ''), 10);
  return {
    title: trimmed(fields.title),
    year: trimmed(fields.year),
    poster: trimmed(fields.poster),
    plot: trimmed(fields.plot),
    tmdb_id: Number.isFinite(tmdbId) && tmdbId > 0 ? tmdbId : null,
  };
}

/** The fields a TMDB search result fills in. `image(path)` gives its original-size address. */
export function fieldsFromTmdbResult(result, image) {
  const date = result.release_date || result.first_air_date || '';
  const art = result.poster_path || result.backdrop_path;
  return {
    title: result.title || result.name || '',
    year: date.slice(0, 4),
    poster: art ? image(art) : '',
    plot: result.overview ?? '',
    tmdbId: result.id ? String(result.id) : '',
  };
}
