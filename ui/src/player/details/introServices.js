import { db } from '../../library/index.js';
import { readLocalLibrary } from '../../local/index.js';
import { useSettingsStore } from '../../settings/store.js';
import { metadataServices } from '../../vod/index.js';
import { tvmazeImdbOfTitle } from './introLookup.js';

/** The lookups past the descriptor that find an episode's IMDb id: local library, library series, TMDB, TVmaze. */
export const defaultIntroLookups = {
  readLocalLibrary: () => readLocalLibrary(),
  getSeries: (id) => db.vodSeries.get(id),
  async tmdbExternalImdb(tmdbId) {
    const key = useSettingsStore.getState().tmdbApiKey;
    if (!key) return null;
    const details = await metadataServices.getTmdbTv(key, tmdbId);
    return details?.external_ids?.imdb_id ?? null;
  },
  tvmazeImdb: (title) => tvmazeImdbOfTitle(title),
};
