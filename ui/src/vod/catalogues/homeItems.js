// The home rows and hero taken from the metadata addon's catalogues, as items
// shaped like library rows so that the home views draw them as they draw the
// library's.

export const METADATA_ADDON_ID = 'com.linvo.cinemeta';
export const CINEMETA_SOURCE = 'cinemeta';
export const HOME_ROW_LIMIT = 20;
export const HERO_LIMIT = 15;
export const HERO_ITEMS = 5;

/** The metadata addon of an addon list: by its id, else by "cinemeta" in its address. */
export function findMetadataAddon(addons) {
  return (Array.isArray(addons) ? addons : []).find((addon) => addon?.id === METADATA_ADDON_ID
    || String(addon?.baseUrl ?? '').toLowerCase().includes(CINEMETA_SOURCE)) ?? null;
}

const text = (value) => (value === undefined || value === null ? '' : String(value));

/**
 * A catalogue meta as a home item of `type` ("movie" or "series"); `hero`
 * gives the background as its picture.
 */
export function toHomeItem(meta, type, { hero = false } = {}) {
  const poster = text(meta?.poster);
  const background = text(meta?.background);
  const rating = Number(meta?.imdbRating);
  const shared = {
    name: text(meta?.name),
    title: text(meta?.name),
    stream_icon: hero ? background || poster : poster,
    plot: text(meta?.description),
    genre: Array.isArray(meta?.genres) ? meta.genres.join(', ') : '',
    year: text(meta?.year) || text(meta?.releaseInfo),
    rating: text(meta?.imdbRating),
    rating_5based: Number.isFinite(rating) && rating > 0 ? rating / 2 : 0,
    source_id: CINEMETA_SOURCE,
    category_id: '',
    direct_url: '',
    _cinemetaLogo: text(meta?.logo),
    _cinemetaRuntime: text(meta?.runtime),
    _cinemetaReleaseInfo: text(meta?.releaseInfo),
  };
  if (type === 'series') {
    return { ...shared, series_id: `cinemeta-series-${text(meta?.id)}`, cover: hero ? background || poster : poster };
  }
  const id = `cinemeta-movie-${text(meta?.id)}`;
  return { ...shared, stream_id: id, movie_id: id, cover: background || poster };
}
