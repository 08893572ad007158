// What the add-to-playlist dialog adds, and whether a playlist holds it already.

const norm = (value) => String(value ?? '').replace(/\\/g, '/').toLowerCase().trim();
const sourceOf = (entry) => norm(entry.sourceId) || 'local';
const minutesToSeconds = (minutes) => (Number(minutes) > 0 ? Math.round(Number(minutes) * 60) : undefined);

/** The playlist entry of a movie row. */
export function movieItem(row, { poster, backdropUrl, sourceName } = {}) {
  return {
    itemType: 'movie',
    mediaId: row.stream_id,
    title: row.title || row.name || '',
    poster: poster || row.stream_icon || undefined,
    backdropUrl: backdropUrl || row.stream_icon || undefined,
    directUrl: row.direct_url,
    sourceId: row.source_id,
    sourceName: sourceName ?? undefined,
    duration: minutesToSeconds(row.duration),
  };
}

/** The playlist entry of an episode of a series row. */
export function episodeItem(series, episode, { poster, backdropUrl, sourceName } = {}) {
  const seriesTitle = series.title || series.name || '';
  const season = Number(episode.season_num) || 0;
  const number = Number(episode.episode_num) || 0;
  return {
    itemType: 'episode',
    mediaId: String(episode.id),
    seriesId: series.series_id,
    seriesTitle,
    seasonNum: season,
    episodeNum: number,
    episodeTitle: episode.title || `Episode ${number}`,
    title: `${seriesTitle} - S${season}E${number}${episode.title ? `: ${episode.title}` : ''}`,
    poster: poster || series.cover || series.stream_icon || undefined,
    backdropUrl: backdropUrl || undefined,
    directUrl: episode.direct_url,
    sourceId: series.source_id,
    sourceName: sourceName ?? undefined,
    duration: minutesToSeconds(episode.duration),
  };
}

/** Whether `entry` of a playlist is the same as `item`: address, id and source, or series and episode. */
export function isSameEntry(entry, item) {
  if (norm(entry.directUrl) && norm(entry.directUrl) === norm(item.directUrl)) return true;
  if (norm(entry.mediaId) && norm(entry.mediaId) === norm(item.mediaId) && sourceOf(entry) === sourceOf(item)) return true;
  return item.itemType === 'episode' && Boolean(norm(item.seriesId)) && norm(entry.seriesId) === norm(item.seriesId)
    && Number(entry.seasonNum) === Number(item.seasonNum) && Number(entry.episodeNum) === Number(item.episodeNum);
}

/**
 * What adding `items` to `playlist` would duplicate: null when nothing, else
 * {kind "movie" | "one" | "all" | "some", count, total, title}.
 */
export function duplicatesOf(playlist, items) {
  const held = playlist?.items ?? [];
  const dupes = items.filter((item) => held.some((entry) => isSameEntry(entry, item)));
  if (dupes.length === 0) return null;
  const total = items.length;
  if (items[0].itemType === 'movie') return { kind: 'movie', count: 1, total, title: dupes[0].title };
  const kind = dupes.length === 1 && total === 1 ? 'one' : dupes.length === total ? 'all' : 'some';
  return { kind, count: dupes.length, total, title: dupes[0].title };
}

/** The confirmation text of a duplicate answer, through `t`. */
export function duplicateText(t, duplicate, name) {
  switch (duplicate.kind) {
    case 'movie': return t('vod:details.playlist.duplicateMovie', { movie: duplicate.title, name });
    case 'one': return t('vod:details.playlist.duplicateOne', { title: duplicate.title, name });
    case 'all': return t('vod:details.playlist.duplicateAll', { count: duplicate.count, name });
    default: return t('vod:details.playlist.duplicateSome', { count: duplicate.count, total: duplicate.total, name });
  }
}
