// Local entries in the record shapes the catalogue views and the player know.
import { episodeLabel } from './parse.js';
import { localShowKey } from './groups.js';

const WEB_IMAGE_RE = /^(?:https?:|data:|asset:)/i;

/** An image value as the web view can load it: web URLs as they are, local paths through `toFileUrl`. */
export function displayImage(value, toFileUrl) {
  if (!value) return null;
  if (WEB_IMAGE_RE.test(value)) return value;
  return toFileUrl ? toFileUrl(value) : null;
}

const text = (value) => (value == null ? '' : String(value));
const seconds = (runtime) => (runtime ? runtime * 60 : 0);
const added = (entry) => new Date(entry.addedAt ?? 0).toISOString();

export function createRecords(toFileUrl) {
  const image = (value) => displayImage(value, toFileUrl);
  const poster = (entry) => image(entry?.poster) ?? image(entry?.localArt?.poster);
  const backdrop = (entry) => image(entry?.backdrop) ?? image(entry?.localArt?.backdrop);
  const logo = (entry) => image(entry?.logo) ?? image(entry?.localArt?.logo);
  const imdbOf = (entry, key) => entry?.imdbId ?? (key?.startsWith('tt') ? key : null);

  function localEntryToStoredMovie(entry) {
    return {
      stream_id: `local_${entry.id}`,
      name: entry.title || entry.filename,
      title: entry.title,
      year: text(entry.year),
      stream_icon: poster(entry) ?? '',
      category_ids: JSON.stringify(['local']),
      direct_url: entry.path,
      source_id: 'local',
      plot: entry.overview ?? '',
      rating: text(entry.rating),
      duration: seconds(entry.runtime),
      tmdb_id: entry.tmdbId ?? null,
      imdb_id: entry.imdbId ?? null,
      backdrop_path: backdrop(entry) ?? '',
      added: added(entry),
    };
  }

  function localGroupToStoredSeries(group) {
    const { head } = group;
    return {
      series_id: `local_${group.key}`,
      name: head.title,
      title: head.title,
      year: text(head.year),
      cover: poster(head) ?? '',
      category_ids: JSON.stringify(['local']),
      source_id: 'local',
      plot: head.overview ?? '',
      rating: text(head.rating),
      tmdb_id: head.tmdbId ?? null,
      imdb_id: imdbOf(head, group.key),
      backdrop_path: backdrop(head) ?? '',
      added: added(head),
      direct_url: head.path,
    };
  }

  function localEntryToStoredEpisode(entry, seriesId, showTitle) {
    const number = entry.episode ?? 1;
    return {
      id: entry.id,
      series_id: seriesId,
      title: entry.title && entry.title !== showTitle ? entry.title : `Episode ${number}`,
      episode_num: number,
      season_num: entry.season ?? 1,
      direct_url: entry.path,
      plot: entry.overview ?? '',
      duration: seconds(entry.runtime),
    };
  }

  function localEntryToVodPlayInfo(entry, group = null) {
    const isShow = entry.type === 'show';
    const head = group?.head ?? null;
    const key = group?.key ?? localShowKey(entry);
    const showTitle = isShow ? (head?.title ?? entry.title) : entry.title;
    const label = episodeLabel(entry);
    const own = entry.title && entry.title !== showTitle ? ` · ${entry.title}` : '';
    return {
      url: entry.path,
      title: showTitle,
      year: text(entry.year ?? head?.year),
      plot: entry.overview ?? head?.overview ?? '',
      type: isShow ? 'series' : 'movie',
      episodeInfo: isShow && label ? `${label}${own}` : undefined,
      source_id: 'local',
      mediaId: isShow ? `local_${key}_ep_${entry.id}` : `local_${entry.id}`,
      seriesId: isShow ? `local_${key}` : undefined,
      episodeId: entry.id,
      seasonNum: entry.season ?? undefined,
      episodeNum: entry.episode ?? undefined,
      posterUrl: poster(entry) ?? poster(head) ?? undefined,
      backdropUrl: backdrop(entry) ?? backdrop(head) ?? undefined,
      logoUrl: logo(entry) ?? undefined,
      tmdbId: entry.tmdbId ?? head?.tmdbId ?? undefined,
      imdbId: entry.imdbId ?? head?.imdbId ?? (key.startsWith('tt') ? key : undefined),
    };
  }

  return { localEntryToStoredMovie, localGroupToStoredSeries, localEntryToStoredEpisode, localEntryToVodPlayInfo };
}
