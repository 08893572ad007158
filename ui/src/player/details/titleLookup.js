// What the library and the metadata services add to the playing item in the
// details overlay: artwork for an item without a web backdrop, and the cast
// and related titles when the descriptor carries none.
import { useSettingsStore } from '../../settings/store.js';
import { effectiveTmdbKey, useVodBackdrop, useVodMovie, useVodRelated, useVodSeries } from '../../vod/index.js';

export const isWebUrl = (url) => typeof url === 'string' && /^https?:\/\//i.test(url);
const hasItems = (value) => Array.isArray(value) && value.length > 0;

export const LOOKUP_HOOKS = { useVodMovie, useVodSeries, useVodBackdrop, useVodRelated };

/** A Jellyfin item: its view or source, or a Jellyfin series id or episode list on the descriptor. */
export function isJellyfinItem(vodInfo, sourceView) {
  return sourceView === 'jellyfin' || vodInfo?.source_id === 'jellyfin' || Boolean(vodInfo?.jellyfinSeriesId)
    || hasItems(vodInfo?.jellyfinEpisodes);
}

/**
 * {artwork, cover, icon, cast, recommendations} of the playing item's library
 * series (type "series" with `seriesId`) or movie (type "movie" with `mediaId`);
 * nothing for a Jellyfin item or while the overlay is closed.
 */
export function useTitleLookup({ open, vodInfo, stremioMeta, jellyfin }, hooks = LOOKUP_HOOKS) {
  const key = useSettingsStore((state) => effectiveTmdbKey(null, state.tmdbApiKey));
  const active = Boolean(open && vodInfo && !jellyfin);
  const seriesId = active && vodInfo.type === 'series' ? vodInfo.seriesId ?? null : null;
  const movieId = active && vodInfo.type === 'movie' ? vodInfo.mediaId ?? null : null;
  const series = hooks.useVodSeries(seriesId).row;
  const movie = hooks.useVodMovie(movieId).row;
  const row = (seriesId ? series : movie) ?? null;
  const needsArtwork = !isWebUrl(stremioMeta?.background) && !isWebUrl(vodInfo?.backdropUrl);
  const artwork = hooks.useVodBackdrop(needsArtwork ? row : null, key);
  const needsRelated = !hasItems(stremioMeta?.castDetails ?? vodInfo?.cast) || !hasItems(vodInfo?.recommendations);
  const related = hooks.useVodRelated(needsRelated ? row : null, key);
  return {
    artwork: artwork ?? null,
    cover: row?.cover ?? null,
    icon: row?.stream_icon ?? null,
    cast: related?.cast ?? [],
    recommendations: related?.recommendations ?? [],
  };
}
