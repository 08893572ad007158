// What the hover card shows of a title: the addons' meta and the first cast
// members, with TMDB's photos when a key is set.
import { IMAGE_SIZES, tmdbImageUrl } from '../metadata/images.js';
import {
  getTmdbMovieCredits, getTmdbTvCredits, searchTmdbMovies, searchTmdbTv,
} from '../metadata/index.js';

export const HOVER_CAST = 4;
const DEFAULT_TMDB = { searchTmdbMovies, searchTmdbTv, getTmdbMovieCredits, getTmdbTvCredits };

const yearOf = (item) => /\d{4}/.exec(String(item?.releaseInfo ?? item?.year ?? ''))?.[0] ?? undefined;

async function tmdbCast(item, key, tmdb) {
  const series = item.type === 'series';
  const hits = await (series ? tmdb.searchTmdbTv : tmdb.searchTmdbMovies)(key, item.name, yearOf(item));
  const first = Array.isArray(hits) ? hits[0] : null;
  if (!first?.id) return [];
  const credits = await (series ? tmdb.getTmdbTvCredits : tmdb.getTmdbMovieCredits)(key, first.id);
  return (credits?.cast ?? []).slice(0, HOVER_CAST).map((member) => ({
    name: String(member.name ?? ''),
    character: String(member.character ?? ''),
    photo: tmdbImageUrl(member.profile_path, IMAGE_SIZES.castPhoto),
  }));
}

/**
 * The details of a catalogue item: the first usable meta of `addons` over
 * the item's own fields, and its cast (TMDB's with `tmdbKey`, else the meta's
 * first names). Failures leave what the item has.
 */
export async function loadHoverDetails(item, { addons, fetchMeta, tmdbKey = '', tmdb = DEFAULT_TMDB }) {
  const meta = await Promise.resolve().then(() => fetchMeta(addons, item.type, item.id)).catch(() => null);
  const merged = meta ? { ...item, ...meta } : { ...item };
  let cast = [];
  if (tmdbKey) cast = await tmdbCast(merged, tmdbKey, tmdb).catch(() => []);
  if (cast.length === 0) {
    cast = (Array.isArray(merged.cast) ? merged.cast : []).slice(0, HOVER_CAST).map((name) => ({ name: String(name), character: '', photo: null }));
  }
  return { meta: merged, cast };
}

/** Seasons (distinct numbers; 1 when videos carry none) and episodes of a series meta. */
export function seriesCounts(meta) {
  const videos = Array.isArray(meta?.videos) ? meta.videos : [];
  const numbers = new Set(videos.map((video) => video?.season).filter((season) => season !== undefined && season !== null));
  return { seasons: numbers.size > 0 ? numbers.size : (videos.length > 0 ? 1 : 0), episodes: videos.length };
}

/** A name's initials: the first and last word's first letters, or a single word's first two. */
export function initialsOf(name) {
  const words = String(name ?? '').trim().split(/\s+/).filter(Boolean);
  if (words.length === 0) return '';
  if (words.length === 1) return words[0].slice(0, 2).toUpperCase();
  return (words[0][0] + words[words.length - 1][0]).toUpperCase();
}
