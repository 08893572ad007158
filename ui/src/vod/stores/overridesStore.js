// Metadata the user typed over a movie's or a series' provider data, kept in
// the library table `vod_metadata_overrides` and mirrored in memory.
import { create } from 'zustand';

export const OVERRIDE_FIELDS = Object.freeze(['title', 'year', 'poster', 'plot', 'tmdb_id']);

/** The key of a media item's override: its type, ":" and its id (movies by stream id, series by series id). */
export const overrideKey = (mediaId, mediaType) => `${mediaType}:${mediaId}`;

const filled = (value) => value !== undefined && value !== null && String(value).trim() !== '';

/** The row as the user sees it: provider values replaced by the override's non-empty ones. */
export function applyOverride(row, override) {
  if (!override || !row) return row;
  const copy = { ...row };
  if (filled(override.title)) {
    copy.title = override.title;
    copy.name = override.title;
  }
  if (filled(override.year)) copy.year = override.year;
  if (filled(override.poster)) {
    copy.stream_icon = override.poster;
    copy.cover = override.poster;
  }
  if (filled(override.plot)) copy.plot = override.plot;
  if (Number(override.tmdb_id)) copy.tmdb_id = override.tmdb_id;
  return copy;
}

/** options: `db` (the library: query, execute), `now` (ms clock). */
export function createOverridesStore({ db, now = () => Date.now() }) {
  let hydrating = null;
  return create((set, get) => ({
    overrides: {},
    hydrated: false,

    /** Reads every row once; a failed read leaves no overrides. */
    hydrate() {
      hydrating ??= (async () => {
        let overrides = {};
        try {
          const rows = await db.query('SELECT * FROM vod_metadata_overrides');
          overrides = Object.fromEntries(rows.map((row) => [row.override_key, row]));
        } catch {
          overrides = {};
        }
        set({ overrides: { ...overrides, ...get().overrides }, hydrated: true });
      })();
      return hydrating;
    },

    // A field given (null included) replaces the stored value; one left out keeps it.
    async setOverride(mediaId, mediaType, fields = {}) {
      const key = overrideKey(mediaId, mediaType);
      const existing = get().overrides[key];
      const row = { override_key: key, media_id: String(mediaId), media_type: mediaType };
      for (const field of OVERRIDE_FIELDS) {
        row[field] = field in fields ? fields[field] ?? null : existing?.[field] ?? null;
      }
      row.updated_at = now();
      await db.vodMetadataOverrides.put(row);
      set({ overrides: { ...get().overrides, [key]: row } });
      return row;
    },

    async clearOverride(mediaId, mediaType) {
      const key = overrideKey(mediaId, mediaType);
      await db.vodMetadataOverrides.delete(key);
      const overrides = { ...get().overrides };
      delete overrides[key];
      set({ overrides });
    },

    getOverride: (mediaId, mediaType) => get().overrides[overrideKey(mediaId, mediaType)] ?? null,
  }));
}
