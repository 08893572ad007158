// On-demand items loaded when the user asks for them: one Stalker category,
// the episodes of one series, the hits of a portal search.

import i18n from '../i18n/index.js';
import { TABLES } from '../library/schema.js';
import { resolveSourceUserAgent } from './userAgent.js';
import { rawMessage, syncLog } from './syncLog.js';
import { normalizeMovieRow, normalizeSeriesRow, seriesTableRow } from './vodRows.js';
import { deleteIn, inTransaction, putRows } from './vodStore.js';

const TMDB_MATCH_MAX_AGE_MS = 7 * 24 * 3_600_000;
const SERIES_DROPPED = ['stream_id', 'epg_channel_id', 'channel_num', 'container_extension'];
const SERIES_TEXT_DEFAULTS = ['plot', 'cast', 'director', 'genre', 'releaseDate', 'last_modified', 'rating', 'youtube_trailer', 'episode_run_time'];

const present = (value) => value !== undefined && value !== null && value !== '';
const columnsOf = (table) => new Set(TABLES[table].columns.map(([name]) => name));
const EPISODE_COLUMNS = columnsOf('vodEpisodes');
const SERIES_COLUMNS = columnsOf('vodSeries');
const only = (row, columns) => Object.fromEntries(Object.entries(row).filter(([key]) => columns.has(key)));

/** Whether a series' TMDB match should be tried again: never tried, unreadable, or over a week old. */
export function isTmdbMatchStale(matchAttempted, now = Date.now()) {
  if (!present(matchAttempted)) return true;
  const at = Date.parse(matchAttempted);
  return Number.isNaN(at) || now - at > TMDB_MATCH_MAX_AGE_MS;
}

function idList(value) {
  if (Array.isArray(value)) return value;
  if (typeof value === 'string' && value.trim() !== '') {
    try {
      const parsed = JSON.parse(value);
      if (Array.isArray(parsed)) return parsed;
    } catch {
      // a single id
    }
    return [value];
  }
  return [];
}

/** Both category-id lists (lists, JSON texts or single ids) joined in first-seen order, as JSON text. */
export function mergeSearchCategoryIds(a, b) {
  const seen = new Set();
  for (const id of [...idList(a), ...idList(b)]) {
    const text = id === null || id === undefined ? '' : String(id);
    if (text !== '') seen.add(text);
  }
  return JSON.stringify([...seen]);
}

/** A Stalker catalogue item as a series row of `categoryId`. */
export function mapStalkerSeriesRow(item, categoryId) {
  const row = { ...item };
  for (const key of SERIES_DROPPED) delete row[key];
  row.series_id = present(item.series_id) ? item.series_id : present(item.stream_id) ? String(item.stream_id) : '';
  const url = typeof item.direct_url === 'string' ? item.direct_url : '';
  const rawId = url.startsWith('stalker_series:') ? url.slice('stalker_series:'.length) : String(item.id ?? '');
  row._stalker_raw_id = rawId.split(':')[0];
  row.cover = item.cover || item.stream_icon || '';
  for (const key of SERIES_TEXT_DEFAULTS) row[key] = present(item[key]) ? item[key] : '';
  row.rating_5based = present(item.rating_5based) ? item.rating_5based : 0;
  if (present(item.backdrop_path)) row.backdrop_path = item.backdrop_path;
  else delete row.backdrop_path;
  row.category_ids = JSON.stringify(Array.isArray(item.category_ids) ? item.category_ids : [categoryId]);
  return row;
}

// The one episode of a series the portal lists without seasons.
function singleEpisode(row, seriesId) {
  const parts = String(row?.direct_url ?? '').split(':');
  if (parts.length < 3 || parts.slice(2).join(':') === '') return [];
  return [{
    season_number: 1,
    id: '1',
    name: 'Season 1',
    episodes: [{
      id: `${seriesId}_ep_1`,
      title: row.title || row.name || 'Play',
      episode_num: 1,
      season_num: 1,
      direct_url: `stalker_episode:${parts[1]}:1:1:${parts.slice(2).join(':')}`,
      info: { season_name: 'Season 1' },
    }],
  }];
}

export function createStalkerCatalogue(ctx) {
  const stalkerClient = (source) =>
    ctx.clients.stalker({ baseUrl: source.url, mac: source.mac, userAgent: source.user_agent }, source.id);

  const pageConcurrency = () => {
    const value = Math.round(Number(ctx.settings()?.stalkerVodPageConcurrency ?? 0));
    if (!Number.isFinite(value) || value === 0) return 4;
    return Math.min(12, Math.max(1, value));
  };

  const progressText = (page, pages) => {
    if (page && pages) return i18n.t('common:lazyLoad.pageOf', { current: page, total: pages });
    if (page) return i18n.t('common:lazyLoad.page', { current: page });
    return '';
  };

  /** Loads one on-demand category of a Stalker source into the library; raises its failure. */
  async function syncStalkerCategory(sourceId, categoryId, kind, onProgress) {
    syncLog(`[LazyLoad] Syncing Stalker category: ${categoryId} (${kind})`, 'vod');
    try {
      const storage = ctx.storage();
      if (!storage) throw new Error('Storage API not available');
      const answer = await storage.getSources();
      const stored = (answer?.data ?? []).find((source) => source.id === sourceId);
      const source = resolveSourceUserAgent(stored, ctx.settings());
      if (!source || source.type !== 'stalker' || !source.mac) throw new Error('Invalid Stalker source');
      const client = stalkerClient(source);
      const items = (await client.getCategoryItems(categoryId, kind === 'movies' ? 'vod' : 'series',
        (percent, page, pages) => onProgress?.(percent, progressText(page, pages)), pageConcurrency())) ?? [];
      if (items.length === 0) {
        syncLog(`[LazyLoad] No items found in category ${categoryId}`, 'vod');
        return 0;
      }
      syncLog(`[LazyLoad] Storing ${items.length} items for category ${categoryId}`, 'vod');
      onProgress?.(100, i18n.t('common:lazyLoad.saving'));
      const now = ctx.now();
      if (kind === 'movies') await ctx.db.vodMovies.bulkPut(items.map((item) => normalizeMovieRow(item, null, now)));
      else await ctx.db.vodSeries.bulkPut(items.map((item) => only(mapStalkerSeriesRow(item, categoryId), SERIES_COLUMNS)));
      syncLog('[LazyLoad] Sync complete', 'vod');
      return items.length;
    } catch (error) {
      syncLog(`[LazyLoad] Failed: ${rawMessage(error)}`, 'vod');
      throw error;
    }
  }

  async function seasonsOf(source, seriesId) {
    if (source.type === 'xtream') {
      if (!source.username || !source.password) return null;
      const client = ctx.clients.xtream(
        { baseUrl: source.url, username: source.username, password: source.password, userAgent: source.user_agent }, source.id);
      return client.getSeriesInfoWithMeta(seriesId);
    }
    if (!source.mac) return null;
    const [row] = await ctx.db.query('SELECT * FROM vodSeries WHERE series_id = $1', [seriesId]);
    const seasons = await stalkerClient(source).getSeasons(row?._stalker_raw_id || seriesId);
    if ((!seasons || seasons.length === 0) && row?.direct_url) return { seasons: singleEpisode(row, seriesId), info: null };
    return { seasons: seasons ?? [], info: null };
  }

  // The provider's TMDB id, when the stored match is missing or old.
  async function refreshTmdbMatch(seriesId, info) {
    try {
      const [stored] = await ctx.db.query('SELECT tmdb_id, match_attempted FROM vodSeries WHERE series_id = $1', [seriesId]);
      if (!stored || (present(stored.tmdb_id) && !isTmdbMatchStale(stored.match_attempted, ctx.now()))) return;
      const changes = { match_attempted: new Date(ctx.now()).toISOString() };
      if (typeof info.tmdb_id === 'number' && info.tmdb_id !== Number(stored.tmdb_id)) changes.tmdb_id = info.tmdb_id;
      await ctx.db.vodSeries.update(seriesId, changes);
    } catch {
      // The match is tried again next time.
    }
  }

  /** Stores the episodes of one series (Xtream or Stalker); answers their count, 0 on failure. */
  async function syncSeriesEpisodes(given, seriesId) {
    const source = resolveSourceUserAgent(given, ctx.settings());
    if (source?.type !== 'xtream' && source?.type !== 'stalker') return 0;
    let answer;
    try {
      answer = await seasonsOf(source, seriesId);
    } catch {
      return 0;
    }
    if (!answer) return 0;
    const episodes = (answer.seasons ?? []).flatMap((season) => season.episodes ?? [])
      .map((episode) => only({ ...episode, series_id: seriesId }, EPISODE_COLUMNS));
    if (episodes.length > 0) {
      const keep = new Set(episodes.map((episode) => String(episode.id)));
      const stored = await ctx.db.query('SELECT id FROM vodEpisodes WHERE series_id = $1', [seriesId]);
      const gone = stored.map((row) => row.id).filter((id) => !keep.has(id));
      // The old list is replaced as a whole or not at all.
      await inTransaction(ctx.db, async () => {
        await deleteIn(ctx.db, 'vodEpisodes', 'id', gone);
        await putRows(ctx.db, ctx.db.vodEpisodes, episodes);
      });
      ctx.events.notify('vodEpisodes', 'update');
    }
    if (source.type === 'xtream' && answer.info) await refreshTmdbMatch(seriesId, answer.info);
    return episodes.length;
  }

  /** Stores the hits of a portal search, merged with what the library holds of them. */
  async function storeStalkerServerSearchHits(items, kind, categoryId) {
    if (!Array.isArray(items) || items.length === 0) return [];
    const series = kind === 'series';
    const key = series ? 'series_id' : 'stream_id';
    const table = series ? 'vodSeries' : 'vodMovies';
    const ids = items.map((item) => (series ? mapStalkerSeriesRow(item, categoryId).series_id : item.stream_id));
    const stored = new Map();
    for (let start = 0; start < ids.length; start += 900) {
      const piece = ids.slice(start, start + 900);
      const rows = await ctx.db.query(`SELECT * FROM ${table} WHERE ${key} IN (${piece.map((_, i) => `$${i + 1}`).join(', ')})`, piece);
      for (const row of rows) stored.set(row[key], row);
    }
    const now = ctx.now();
    const rows = items.map((item) => {
      if (!series) {
        const old = stored.get(item.stream_id) ?? null;
        // A hit without a date keeps the stored one rather than becoming new today.
        const row = normalizeMovieRow(present(item.added) ? item : { ...item, added: old?.added }, old, now);
        return { ...row, category_ids: mergeSearchCategoryIds(old?.category_ids, item.category_ids ?? [categoryId]) };
      }
      const mapped = mapStalkerSeriesRow(item, categoryId);
      const old = stored.get(mapped.series_id) ?? null;
      for (const field of ['_stalker_category', 'category_id', 'added', 'year']) {
        if (!present(mapped[field]) && present(old?.[field])) mapped[field] = old[field];
      }
      const row = seriesTableRow(normalizeSeriesRow(mapped, old, now));
      return { ...row, category_ids: mergeSearchCategoryIds(old?.category_ids, mapped.category_ids) };
    });
    await (series ? ctx.db.vodSeries : ctx.db.vodMovies).bulkPut(rows);
    return rows;
  }

  return { syncStalkerCategory, syncSeriesEpisodes, storeStalkerServerSearchHits };
}
