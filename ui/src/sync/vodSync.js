// Loads the movie and series catalogues of Xtream and Stalker sources: the
// native commands first, the page's clients otherwise; what the provider no
// longer lists goes, the user's category choices and matched metadata stay.
// Stalker catalogues are too large to fetch whole: a sync stores their
// categories, and a category's items load when the user opens it.

import { withSyncGate } from '../library/events.js';
import { readInSlices } from './readSlices.js';
import { saveSourceFields } from './sourceRecord.js';
import { resolveSourceUserAgent } from './userAgent.js';
import { rawMessage, safeText, sourceSecrets, syncLog } from './syncLog.js';
import { normalizeMovieRow, normalizeSeriesRow } from './vodRows.js';
import { deleteIn, deleteSeriesWithEpisodes, inTransaction, putRows } from './vodStore.js';

const VOD_BATCH = 5;
const ROWS_PER_YIELD = 5000;
const yieldToEventLoop = () => new Promise((resolve) => setTimeout(resolve, 0));

// What differs between the two catalogue kinds.
const KINDS = {
  movies: {
    command: 'sync_xtream_vod_movies', type: 'movie', table: 'vodMovies', key: 'stream_id', noun: 'movies',
    tag: '[VOD Movies]', normalize: normalizeMovieRow, write: (writer, rows) => writer.upsertMovies(rows),
    preservedColumns: 'stream_id, tmdb_id, imdb_id, added, backdrop_path, popularity, match_attempted',
    preservedCondition: 'tmdb_id IS NOT NULL OR imdb_id IS NOT NULL OR backdrop_path IS NOT NULL',
    xtream: (client) => Promise.all([client.getVodCategories(), client.getVodStreams()]),
    stalker: (client) => client.getVodCategories(),
  },
  series: {
    command: 'sync_xtream_vod_series', type: 'series', table: 'vodSeries', key: 'series_id', noun: 'series',
    tag: '[VOD Series]', normalize: normalizeSeriesRow, write: (writer, rows) => writer.upsertSeries(rows),
    preservedColumns: 'series_id, tmdb_id, imdb_id, added, backdrop_path, popularity, match_attempted, _stalker_category',
    preservedCondition: 'tmdb_id IS NOT NULL OR imdb_id IS NOT NULL OR backdrop_path IS NOT NULL OR _stalker_category IS NOT NULL',
    xtream: (client) => Promise.all([client.getSeriesCategories(), client.getSeries()]),
    stalker: (client) => client.getSeriesCategories(),
  },
};

const isStalkerClient = (client) => typeof client?.ensureToken === 'function';
const isXtreamClient = (client) => typeof client?.getVodStreams === 'function' && !isStalkerClient(client);
const countOf = (result) => Number(result?.inserted ?? 0) + Number(result?.updated ?? 0);
const hasBackups = (source) => Array.isArray(source.backup_urls) && source.backup_urls.some((url) => String(url ?? '').trim());
const sameKind = (source, client) => (source.type === 'stalker' ? isStalkerClient(client) : isXtreamClient(client));

export function createVodSync(ctx) {
  const clientFor = (source, given) => {
    if (given && sameKind(source, given)) return given;
    if (source.type === 'stalker') return ctx.clients.stalker({ baseUrl: source.url, mac: source.mac, userAgent: source.user_agent }, source.id);
    return ctx.clients.xtream({ baseUrl: source.url, username: source.username, password: source.password, userAgent: source.user_agent }, source.id);
  };

  const storedIds = async (kind, sourceId) =>
    (await readInSlices(ctx.db, `SELECT ${kind.key} FROM ${kind.table} WHERE source_id = $1`, kind.key, [sourceId]))
      .map((row) => row[kind.key]);
  const storedCategoryIds = async (kind, sourceId) =>
    (await ctx.db.query('SELECT category_id FROM vodCategories WHERE source_id = $1 AND type = $2', [sourceId, kind.type]))
      .map((row) => row.category_id);

  // Ids stored but not listed; none when the list is empty (an empty answer
  // is far more often a provider hiccup than a catalogue really emptied).
  const staleOf = (stored, listed) => {
    if (listed.size === 0) return [];
    return stored.filter((id) => !listed.has(id));
  };

  async function deleteStale(kind, ids) {
    if (ids.length === 0) return;
    if (kind.table === 'vodSeries') await deleteSeriesWithEpisodes(ctx.db, ids);
    else await inTransaction(ctx.db, () => deleteIn(ctx.db, kind.table, kind.key, ids));
  }

  async function nativeRoute(kind, source, log) {
    const result = await ctx.invoke(kind.command, {
      sourceId: source.id, baseUrl: source.url, username: source.username, password: source.password,
      userAgent: source.user_agent || null,
    });
    const parsedContent = new Set((result?.parsed_content_ids ?? []).map(String));
    const parsedCategories = new Set((result?.parsed_category_ids ?? []).map(String));
    log(`[Native VOD] Successfully parsed ${(result?.parsed_content_ids ?? []).length} ${kind.noun}`);
    const staleCategories = staleOf(await storedCategoryIds(kind, source.id), parsedCategories);
    if (staleCategories.length > 0) {
      log(`[Native VOD] Removing ${staleCategories.length} stale ${kind.noun === 'movies' ? 'movie' : 'series'} categories`);
      await inTransaction(ctx.db, () => deleteIn(ctx.db, 'vodCategories', 'category_id', staleCategories));
    }
    const staleContent = staleOf(await storedIds(kind, source.id), parsedContent);
    if (staleContent.length > 0) {
      log(`[Native VOD] Removing ${staleContent.length} stale ${kind.noun}`);
      await deleteStale(kind, staleContent);
    }
    ctx.events.notify(kind.table, 'add');
    ctx.events.notify('vodCategories', 'add');
    if (kind.table === 'vodSeries' && staleContent.length > 0) ctx.events.notify('vodEpisodes', 'delete');
    return { count: countOf(result?.content), categoryCount: countOf(result?.categories) };
  }

  async function readProvider(kind, source, client, log) {
    if (source.type === 'xtream') {
      if (!source.username || !source.password) return null;
      if (kind.noun === 'series') log(`Initializing Xtream client (UA: ${source.user_agent || 'default'})`);
      const [categories, items] = await kind.xtream(clientFor(source, client));
      return { categories: categories ?? [], items: items ?? [] };
    }
    if (!source.mac) return null;
    log(`${kind.tag} Stalker source detected - using lazy loading (categories only)`);
    if (kind.noun === 'series') log(`Initializing Stalker client (UA: ${source.user_agent || 'default'})`);
    return { categories: (await kind.stalker(clientFor(source, client))) ?? [], items: [] };
  }

  async function pageRoute(kind, source, client, log) {
    let read;
    try {
      read = await readProvider(kind, source, client, log);
    } catch (error) {
      if (hasBackups(source)) throw error;
      log(`${kind.tag} Provider read failed: ${rawMessage(error)}`);
      return { count: 0, categoryCount: 0, skipped: true };
    }
    if (!read) return { count: 0, categoryCount: 0 };
    const { items } = read;
    if (items.length === 0) {
      const [{ count } = {}] = await ctx.db.query(`SELECT COUNT(*) AS count FROM ${kind.table} WHERE source_id = $1`, [source.id]);
      if (Number(count) > 0) return { count: Number(count), categoryCount: 0, skipped: true };
    }

    const storedCategories = new Map((await ctx.db.query(
      'SELECT category_id, enabled, display_order FROM vodCategories WHERE source_id = $1 AND type = $2', [source.id, kind.type],
    )).map((row) => [row.category_id, row]));
    const categories = read.categories.map((category, index) => {
      const kept = storedCategories.get(category.category_id);
      return {
        category_id: category.category_id,
        source_id: source.id,
        name: category.category_name ?? category.name ?? '',
        type: kind.type,
        enabled: kept ? kept.enabled !== 0 && kept.enabled !== false : true,
        display_order: kept?.display_order ?? category.display_order ?? index,
      };
    });
    const preserved = new Map((await ctx.db.query(
      `SELECT ${kind.preservedColumns} FROM ${kind.table} WHERE source_id = $1 AND (${kind.preservedCondition})`, [source.id],
    )).map((row) => [row[kind.key], row]));
    const now = ctx.now();
    const rows = [];
    for (const [index, item] of items.entries()) {
      if (index > 0 && index % ROWS_PER_YIELD === 0) await yieldToEventLoop();
      const kept = preserved.get(item[kind.key]) ?? null;
      const merged = { ...item };
      if (!merged.rating && merged.rating_5based !== undefined) merged.rating = merged.rating_5based;
      merged.added = item.added || item.last_modified || kept?.added;
      rows.push(kind.normalize(merged, kept, now));
    }

    await inTransaction(ctx.db, async () => {
      await ctx.db.execute('DELETE FROM vodCategories WHERE source_id = $1 AND type = $2', [source.id, kind.type]);
      await putRows(ctx.db, ctx.db.vodCategories, categories);
    });
    ctx.events.notify('vodCategories', 'update');
    await kind.write(ctx.writer, rows);
    if (items.length > 0) {
      const listed = new Set(rows.map((row) => row[kind.key]));
      await deleteStale(kind, (await storedIds(kind, source.id)).filter((id) => !listed.has(id)));
      ctx.events.notify(kind.table, 'delete');
    }
    await Promise.resolve().then(() => ctx.restoreUserCustomizations()).catch(() => {});
    if (kind.table === 'vodSeries') {
      const [first] = await ctx.db.query('SELECT series_id, cover FROM vodSeries WHERE source_id = $1 LIMIT 1', [source.id]).catch(() => []);
      if (first) log(`Post-sync verification: Series ${first.series_id} cover = ${String(first.cover ?? '').slice(0, 50)}...`);
    }
    return { count: rows.length, categoryCount: categories.length };
  }

  async function syncKind(kind, given, client) {
    const source = resolveSourceUserAgent(given, ctx.settings());
    if (source?.type !== 'xtream' && source?.type !== 'stalker') return { count: 0, categoryCount: 0 };
    const log = (text) => syncLog(text, 'vod', sourceSecrets(source));
    if (ctx.desktop() && source.type === 'xtream' && source.username && source.password) {
      try {
        return await nativeRoute(kind, source, log);
      } catch {
        // The page's own clients take over.
      }
    }
    return pageRoute(kind, source, client, log);
  }

  const syncVodMovies = (source, client) => syncKind(KINDS.movies, source, client);
  const syncVodSeries = (source, client) => syncKind(KINDS.series, source, client);

  async function attempt(source) {
    try {
      let client;
      if (source.type === 'stalker' && source.mac) {
        client = clientFor(source);
        await client.ensureToken();
      }
      const [movies, series] = await Promise.all([syncVodMovies(source, client), syncVodSeries(source, client)]);
      await ctx.writer.updateSourceMeta({
        source_id: source.id, vod_movie_count: movies.count, vod_series_count: series.count,
        vod_last_synced: new Date(ctx.now()).toISOString(),
      });
      return {
        success: true, movieCount: movies.count, seriesCount: series.count,
        movieCategoryCount: movies.categoryCount, seriesCategoryCount: series.categoryCount,
      };
    } catch (error) {
      const message = safeText(rawMessage(error) || 'Unknown error', sourceSecrets(source));
      syncLog(`VOD sync failed: ${message}`, 'vod');
      return { success: false, movieCount: 0, seriesCount: 0, movieCategoryCount: 0, seriesCategoryCount: 0, error: message };
    }
  }

  async function withBackups(given) {
    const source = resolveSourceUserAgent(given, ctx.settings());
    if (!source) return { success: false, movieCount: 0, seriesCount: 0, movieCategoryCount: 0, seriesCategoryCount: 0, error: 'No source' };
    if (source.live_tv_only) return { success: true, movieCount: 0, seriesCount: 0, movieCategoryCount: 0, seriesCategoryCount: 0 };
    const secrets = sourceSecrets(source);
    const primary = await attempt(source);
    if (primary.success) return primary;
    const backups = (Array.isArray(source.backup_urls) ? source.backup_urls : []).map((url) => String(url ?? '').trim()).filter(Boolean);
    for (const backup of backups) {
      syncLog(`VOD primary URL failed. Trying backup URL: ${backup}`, 'vod', secrets);
      const result = await attempt({ ...source, url: backup });
      if (!result.success) continue;
      const list = [source.url, ...backups.filter((url) => url !== backup)];
      const saved = await saveSourceFields(ctx, source.id, { url: backup, backup_urls: list },
        (error) => syncLog(`Failed to save updated source after VOD backup swap: ${error}`, 'vod', secrets));
      if (saved) syncLog(`VOD backup URL succeeded. Swapped primary to ${backup} and moved old primary to backups.`, 'vod', secrets);
      return result;
    }
    return primary;
  }

  /** Syncs a source's movie and series catalogues; never throws. */
  const syncVodForSource = (source) => withSyncGate(() => withBackups(source));

  /** Syncs every enabled Xtream and Stalker catalogue, five sources at a time. */
  async function syncAllVod() {
    const answer = await ctx.storage()?.getSources();
    const sources = (answer?.data ?? []).filter((source) => source.enabled !== false && !source.live_tv_only
      && (source.type === 'xtream' || source.type === 'stalker'));
    const results = {};
    for (let start = 0; start < sources.length; start += VOD_BATCH) {
      await Promise.all(sources.slice(start, start + VOD_BATCH).map(async (source) => {
        results[source.id] = await syncVodForSource(source);
      }));
    }
    await Promise.resolve().then(() => ctx.db.checkpoint('TRUNCATE')).catch(() => {});
    return results;
  }

  const xtreamClientOf = (given) => {
    const source = resolveSourceUserAgent(given, ctx.settings());
    if (source?.type !== 'xtream' || !source.username || !source.password) return null;
    return { source, client: clientFor(source) };
  };
  const numberOf = (value) => {
    const n = Number(value);
    return value !== null && value !== undefined && value !== '' && Number.isFinite(n) ? n : null;
  };

  /** The provider's TMDB id of a movie, stored on the movie; null when unknown. */
  async function fetchVodProviderTmdbId(source, streamId) {
    try {
      const found = xtreamClientOf(source);
      if (!found) return null;
      const info = await found.client.getVodInfo(streamId);
      const tmdbId = numberOf(info?.tmdb_id);
      if (tmdbId === null) return null;
      await Promise.resolve().then(() => ctx.db.vodMovies.update(streamId, { tmdb_id: tmdbId })).catch(() => {});
      return tmdbId;
    } catch {
      return null;
    }
  }

  /** The provider's TMDB id and trailer of a movie or series, stored on its row. */
  async function fetchVodProviderTrailerInfo(source, kind, id) {
    const empty = { tmdbId: null, youtubeTrailer: null };
    try {
      const found = xtreamClientOf(source);
      if (!found) return empty;
      const info = kind === 'series' ? await found.client.getSeriesInfoMeta(id) : await found.client.getVodInfo(id);
      const tmdbId = numberOf(info?.tmdb_id ?? info?.tmdb);
      const trailer = typeof info?.youtube_trailer === 'string' && info.youtube_trailer.trim() ? info.youtube_trailer.trim() : null;
      const changes = {};
      if (tmdbId !== null) changes.tmdb_id = tmdbId;
      if (trailer !== null) changes.youtube_trailer = trailer;
      const table = kind === 'series' ? ctx.db.vodSeries : ctx.db.vodMovies;
      if (Object.keys(changes).length > 0) await Promise.resolve().then(() => table.update(id, changes)).catch(() => {});
      return { tmdbId, youtubeTrailer: trailer };
    } catch {
      return empty;
    }
  }

  return { syncVodForSource, syncAllVod, syncVodMovies, syncVodSeries, fetchVodProviderTmdbId, fetchVodProviderTrailerInfo };
}
