import { endpoint } from '../../platform/endpoints.js';

const IMDB_ID = /^tt\d{7,8}$/;
const IMDB_IN_TEXT = /tt\d{7,8}(?!\d)/;
const EPISODE_PAIR = /s(\d{1,2})[\s._-]*e(\d{1,3})(?!\d)|(?<!\d)(\d{1,2})x(\d{1,3})(?!\d)/i;

export const isImdbId = (value) => typeof value === 'string' && IMDB_ID.test(value);
const positive = (value) => {
  const number = Number(value);
  return Number.isInteger(number) && number > 0 ? number : null;
};
const tmdbIdOf = (value) => (/^\d+$/.test(String(value ?? '')) && Number(value) > 0 ? String(value) : null);
const firstImdbIn = (...texts) => {
  for (const text of texts) {
    const found = typeof text === 'string' ? IMDB_IN_TEXT.exec(text) : null;
    if (found) return found[0];
  }
  return null;
};
const episodePairIn = (text) => {
  const found = typeof text === 'string' ? EPISODE_PAIR.exec(text) : null;
  if (!found) return null;
  return { season: Number(found[1] ?? found[3]), episode: Number(found[2] ?? found[4]) };
};

/** A JSON answer through the page's fetch proxy when there is one, else the page's fetch; null for anything but an OK answer. */
export async function getJson(url) {
  try {
    const proxy = typeof window !== 'undefined' ? window.fetchProxy : undefined;
    if (proxy?.fetch) {
      const answer = await proxy.fetch(url);
      return answer?.success && answer.data?.ok ? JSON.parse(answer.data.text) : null;
    }
    const response = await fetch(url);
    return response.ok ? await response.json() : null;
  } catch {
    return null;
  }
}

const isLocalItem = (info) => info.source_id === 'local' || String(info.mediaId ?? '').startsWith('local_')
  || /[/\\]/.test(String(info.url ?? '').replace(/^[a-z][a-z0-9+.-]*:\/\//i, ''));

/**
 * The IMDb id, season and episode to look an intro up by. `deps` are the
 * lookups past the descriptor, each optional: `readLocalLibrary()`,
 * `getSeries(id)` (the library row), `tmdbExternalImdb(tmdbId)` and
 * `tvmazeImdb(title)`. A lookup that fails is skipped.
 */
export async function resolveIntroLookupIds(vodInfo, episodeRef, deps = {}) {
  const info = vodInfo ?? {};
  const attempt = async (run) => {
    try {
      return await run();
    } catch {
      return undefined;
    }
  };

  if (episodeRef && (info.stremioId || info.stremioType || info.addonName || info.source === 'stremio' || info.source === 'nuvio')) {
    return { imdbId: episodeRef.metaId ?? episodeRef.id ?? null, season: positive(episodeRef.season), episode: positive(episodeRef.episode) };
  }
  let imdbId = isImdbId(info.imdbId) ? info.imdbId : firstImdbIn(info.mediaId, info.seriesId, info.url);
  let tmdbId = tmdbIdOf(info.tmdbId);
  let season = positive(info.seasonNum ?? info.season);
  let episode = positive(info.episodeNum ?? info.episode);

  if (isLocalItem(info) && deps.readLocalLibrary) {
    const library = await attempt(deps.readLocalLibrary);
    const entries = Array.isArray(library) ? library : (library?.entries ?? []);
    const url = String(info.url ?? '').toLowerCase();
    const entry = entries.find((item) => item?.id != null && (item.id === info.episodeId
      || String(info.mediaId ?? '').includes(String(item.id)) || String(item.path ?? '').toLowerCase() === url));
    if (entry) {
      if (!imdbId && isImdbId(entry.imdbId ?? entry.imdb_id)) imdbId = entry.imdbId ?? entry.imdb_id;
      tmdbId ??= tmdbIdOf(entry.tmdbId ?? entry.tmdb_id);
      season ??= positive(entry.season);
      episode ??= positive(entry.episode);
    }
  }
  if (!imdbId && info.seriesId && deps.getSeries) {
    const series = await attempt(() => deps.getSeries(info.seriesId));
    if (isImdbId(series?.imdb_id)) imdbId = series.imdb_id;
    tmdbId ??= tmdbIdOf(series?.tmdb_id);
  }
  if (!imdbId && tmdbId && deps.tmdbExternalImdb) {
    const found = await attempt(() => deps.tmdbExternalImdb(tmdbId));
    if (isImdbId(found)) imdbId = found;
  }
  if (!imdbId && info.title && deps.tvmazeImdb) {
    const found = await attempt(() => deps.tvmazeImdb(info.title));
    if (isImdbId(found)) imdbId = found;
  }
  if (season === null || episode === null) {
    const pair = episodePairIn(info.url) ?? episodePairIn(info.episodeInfo) ?? episodePairIn(info.title);
    if (pair) {
      season ??= positive(pair.season);
      episode ??= positive(pair.episode);
    }
  }
  return { imdbId: imdbId ?? null, season, episode };
}

/** The TVmaze single-show search's IMDb id of a title, or null. */
export async function tvmazeImdbOfTitle(title, { get = getJson, base = () => endpoint('tvmaze') } = {}) {
  const show = await get(`${base()}/singlesearch/shows?q=${encodeURIComponent(String(title))}`);
  return show?.externals?.imdb ?? null;
}

/** The intro {start, end} in seconds of an episode, or null when the service knows none. */
export async function fetchIntroSegment(imdbId, season, episode, { get = getJson, base = () => endpoint('introSegments') } = {}) {
  const query = `imdb_id=${encodeURIComponent(String(imdbId))}&season=${encodeURIComponent(String(season))}&episode=${encodeURIComponent(String(episode))}`;
  const answer = await get(`${base()}/segments?${query}`);
  const intro = answer?.intro;
  if (!intro || intro.start_sec == null || intro.end_sec == null) return null;
  const start = Number(intro.start_sec);
  const end = Number(intro.end_sec);
  return Number.isFinite(start) && Number.isFinite(end) ? { start, end } : null;
}
