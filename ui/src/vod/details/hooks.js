// The details views' data: the live row, the episodes with their progress,
// the media information and the trailers.
import { useCallback, useEffect, useRef, useState } from 'react';
import { db, normalizeRow } from '../../library/index.js';
import { useLiveQuery } from '../../library/useLiveQuery.js';
import { libraryAccess } from '../../library/access/index.js';
import { getSource } from '../../platform/sources.js';
import { XtreamClient } from '../../sources/index.js';
import { fetchVodProviderTrailerInfo, resolveSourceUserAgent, syncSeriesEpisodes } from '../../sync/index.js';
import { errorMessage } from '../../text/redact.js';
import { metadataServices } from '../metadata/index.js';
import { episodeProgressMap, groupSeasons } from './episodes.js';
import { hasMediaInfo, mediaInfoFromProvider, probeRemoteFileSize } from './mediaInfo.js';
import { findTrailers } from './trailer.js';

const sourceRecord = async (id) => (id ? (await getSource(id))?.data ?? null : null);
const isLocal = (id) => String(id ?? '').startsWith('local_');

function useRow(table, column, id) {
  const rows = useLiveQuery(
    () => (id ? db.query(`SELECT * FROM ${table} WHERE ${column} = ? LIMIT 1`, [id]) : Promise.resolve([])),
    [id], undefined, 0, table,
  );
  return { row: rows?.[0] ? normalizeRow(rows[0], table) : null, loading: rows === undefined };
}

/** The stored movie row, re-read when the table changes. */
export const useVodMovie = (streamId) => useRow('vodMovies', 'stream_id', streamId);
/** The stored series row, re-read when the table changes. */
export const useVodSeries = (seriesId) => useRow('vodSeries', 'series_id', seriesId);

/**
 * The episodes of a series grouped by season: stored ones at once, and one
 * provider sync per series while the view is open (the table change then
 * refreshes the list). `error` is a text code ("seriesNotFound",
 * "sourceNotFound", "failed") with the provider's redacted text in `detail`.
 */
export function useSeriesEpisodes(seriesId, { access = libraryAccess, sync = syncSeriesEpisodes, readSource = sourceRecord } = {}) {
  const [attempt, setAttempt] = useState(0);
  const [state, setState] = useState({ syncing: false, error: null });
  const episodes = useLiveQuery(() => (seriesId ? access.getSeriesEpisodes(seriesId) : Promise.resolve([])),
    [seriesId], undefined, 0, 'vodEpisodes');
  useEffect(() => {
    if (!seriesId || isLocal(seriesId)) return undefined;
    let current = true;
    setState({ syncing: true, error: null });
    (async () => {
      const rows = await db.query('SELECT * FROM vodSeries WHERE series_id = ? LIMIT 1', [seriesId]);
      if (!rows[0]) return { code: 'seriesNotFound' };
      const source = await readSource(rows[0].source_id);
      if (!source) return { code: 'sourceNotFound' };
      await sync(source, seriesId);
      return null;
    })().then(
      (error) => current && setState({ syncing: false, error }),
      (error) => current && setState({ syncing: false, error: { code: 'failed', detail: errorMessage(error) } }),
    );
    return () => {
      current = false;
    };
  }, [seriesId, attempt, sync, readSource]);
  const refetch = useCallback(() => setAttempt((n) => n + 1), []);
  const list = episodes ?? [];
  const { seasons, seasonNumbers } = groupSeasons(list);
  return {
    episodes: list, seasons, seasonNumbers, refetch, error: state.error,
    loading: episodes === undefined || (state.syncing && list.length === 0),
  };
}

/** Per episode id the progress of a series, read again when its episode history changes. */
export function useEpisodeProgress(seriesId, access = libraryAccess) {
  const rows = useLiveQuery(() => (seriesId ? access.getSeriesEpisodeProgress(seriesId) : Promise.resolve([])),
    [seriesId], [], 0, 'episode_history');
  return episodeProgressMap(rows);
}

// Media information per stream id for the page's lifetime; empty answers are kept too.
const mediaInfoCache = new Map();

async function xtreamMovieInfo(row, readSource) {
  const source = resolveSourceUserAgent(await readSource(row.source_id));
  if (source?.type !== 'xtream') return { info: null, container: row.container_extension };
  const client = new XtreamClient({
    baseUrl: source.url, username: source.username, password: source.password, userAgent: source.user_agent,
  }, source.id);
  const full = await client.getVodFullInfo(row.stream_id);
  return { info: full.info, container: full.movie_data?.container_extension || row.container_extension };
}

/** {mediaInfo, loading} of a movie row: the provider's info, the title's words, a probed size. */
export function useMediaInfo(row, { readSource = sourceRecord, probe = probeRemoteFileSize } = {}) {
  const id = row?.stream_id ?? null;
  const [answer, setAnswer] = useState(() => ({ id, value: mediaInfoCache.get(id) ?? null }));
  const rowRef = useRef(row);
  rowRef.current = row;
  useEffect(() => {
    if (!id || mediaInfoCache.has(id)) return undefined;
    let current = true;
    const item = rowRef.current;
    (async () => {
      let failed = false;
      let provided = { info: null, container: item.container_extension };
      try {
        provided = await xtreamMovieInfo(item, readSource);
      } catch {
        failed = true;
      }
      let info = mediaInfoFromProvider(provided.info, provided.container, 0, item.direct_url, item.title || item.name);
      // What the provider said shows at once; a probed size follows.
      if (current && hasMediaInfo(info)) setAnswer({ id, value: info, done: false });
      if (!info.fileSizeBytes && item.direct_url) {
        try {
          const size = await probe(item.source_id, item.direct_url);
          if (size > 0) info = mediaInfoFromProvider(provided.info, provided.container, size, item.direct_url, item.title || item.name);
        } catch {
          failed = true;
        }
      }
      const value = hasMediaInfo(info) ? info : null;
      if (value || !failed) mediaInfoCache.set(id, value);
      return value;
    })().then((value) => current && setAnswer({ id, value, done: true }), () => current && setAnswer({ id, value: null, done: true }));
    return () => {
      current = false;
    };
  }, [id, readSource, probe]);
  const mine = answer.id === id;
  const mediaInfo = mine ? answer.value : mediaInfoCache.get(id) ?? null;
  return { mediaInfo, loading: Boolean(id) && !mediaInfoCache.has(id) && !(mine && (answer.done || answer.value)) };
}

async function providerTrailerInfo(row, type) {
  const source = await sourceRecord(row.source_id);
  if (!source) return null;
  return fetchVodProviderTrailerInfo(source, type === 'series' ? 'series' : 'movie', type === 'series' ? row.series_id : row.stream_id);
}

/** {sourceTrailer, tmdbTrailer, loading} of a row. */
export function useVodTrailer(row, type, key) {
  const identity = row ? JSON.stringify([type, row.stream_id ?? row.series_id, row.tmdb_id ?? null, row.youtube_trailer ?? null, key || '']) : null;
  const [answer, setAnswer] = useState({ identity: null, value: null });
  const rowRef = useRef(row);
  rowRef.current = row;
  useEffect(() => {
    if (!identity) return undefined;
    let current = true;
    findTrailers(rowRef.current, type, key, { ...metadataServices, providerInfo: (item) => providerTrailerInfo(item, type) })
      .then((value) => current && setAnswer({ identity, value }), () => current && setAnswer({ identity, value: {} }));
    return () => {
      current = false;
    };
  }, [identity, type, key]);
  const value = answer.identity === identity ? answer.value : null;
  return { sourceTrailer: value?.sourceTrailer ?? null, tmdbTrailer: value?.tmdbTrailer ?? null, loading: Boolean(identity) && !value };
}
