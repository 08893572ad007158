// The page's one metadata layer: TMDB, TVmaze, the enrichment of library
// rows and the item lookups, over the shell's HTTP service and the library.
import { endpoint } from '../../platform/endpoints.js';
import { shellFetch } from '../../platform/shellFetch.js';
import { getSource } from '../../platform/sources.js';
import { useSettingsStore } from '../../settings/store.js';
import { db as libraryDb } from '../../library/index.js';
import { fetchVodProviderTmdbId } from '../../sync/index.js';
import { createVodEnrichment } from './enrichment.js';
import { createItemLookups } from './lookups.js';
import { createTmdb } from './tmdb.js';
import { createTvmaze } from './tvmaze.js';

const tableOf = (db, kind) => (kind === 'series' ? db.vodSeries : db.vodMovies);

async function sourceProviderTmdbId(row) {
  if (!row?.source_id || !row.stream_id) return null;
  const source = (await getSource(row.source_id))?.data;
  return source ? fetchVodProviderTmdbId(source, row.stream_id) : null;
}

/**
 * Everything over injectable parts: `fetch` (the shell's), `base` (service
 * name -> address), `settings` () -> the settings, `db` (the library),
 * `providerTmdbId` (movie row) -> the provider's TMDB id, `now` () -> ms.
 */
export function createMetadataServices({
  fetch = shellFetch,
  base = endpoint,
  settings = () => useSettingsStore.getState(),
  db = libraryDb,
  providerTmdbId = sourceProviderTmdbId,
  now = Date.now,
} = {}) {
  const tmdb = createTmdb({ fetch, base: () => base('tmdb'), language: () => settings().tmdbLanguage, now });
  const tvmaze = createTvmaze({ fetch, base: () => base('tvmaze'), now });
  const enrichment = createVodEnrichment({
    tmdb,
    tvmaze,
    writeRow: (kind, id, changes) => tableOf(db, kind).update(id, changes),
    providerTmdbId,
    now,
    settings,
  });
  const lookups = createItemLookups({ tmdb, readRow: (kind, id) => tableOf(db, kind).get(id), providerTmdbId });
  return { ...tmdb, ...tvmaze, ...lookups, enrichment };
}

export const metadataServices = createMetadataServices();
