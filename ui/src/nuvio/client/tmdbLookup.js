// Name and artwork of a watched title no Nuvio addon describes, from TMDB:
// ids "tmdb:" and digits, bare digits, or IMDb ids through TMDB's find.

/** deps: `key` () -> the TMDB token, `tmdb` ({getTmdbMovie, getTmdbTv, findTmdbByImdbId}), `imageUrl` (path, size). */
export function createTmdbLookup({ key, tmdb, imageUrl }) {
  return async function lookup(type, id) {
    const token = key();
    if (!token) return null;
    const text = String(id ?? '');
    const series = type === 'series';
    let tmdbId = /^tmdb:(\d+)$/.exec(text)?.[1] ?? (/^\d+$/.test(text) ? text : null);
    if (!tmdbId && /^tt\d+$/.test(text)) {
      const found = await tmdb.findTmdbByImdbId(token, text);
      tmdbId = (series ? found?.tv_results : found?.movie_results)?.[0]?.id ?? null;
    }
    if (!tmdbId) return null;
    const details = await (series ? tmdb.getTmdbTv(token, tmdbId) : tmdb.getTmdbMovie(token, tmdbId));
    if (!details) return null;
    return {
      name: details.title ?? details.name ?? null,
      poster: imageUrl(details.poster_path, 'w500'),
      background: imageUrl(details.backdrop_path, 'original'),
    };
  };
}
