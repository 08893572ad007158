// Test support: a library with the user's data of every kind, provider
// content beside it, and a page (storage object, vault, local storage and
// key-value table) around it.

import { vi } from 'vitest';
import { Mutex } from '../library/mutex.js';
import { dumpFile, openLibrary } from '../test/libraryHarness.js';
import { freshModules } from '../test/freshModules.js';
import { createAppKv } from '../vod/stores/appKv.js';
import { MemoryStorage } from '../test/memoryStorage.js';

export const NOW = Date.UTC(2024, 5, 3, 22, 30);
export const FILE = '.settings.dat';

export { MemoryStorage };

/** Every secret the seeded page holds; none may reach a backup file. */
export const SECRETS = [
  'main-pass-7731', 'backup-pass-8842', 'catchup-pass-9953', 'tmdb-key-1064', 'proxy-pass-2175', 'profile-pass-3286',
  'subs-pass-4397', 'dvr-url-pass-5408',
];

export const SEEDED_SOURCES = [
  {
    id: 'x1', type: 'xtream', name: 'Provider', url: 'http://provider.test', username: 'user', password: SECRETS[0],
    backup_credentials: [{ username: 'spare', password: SECRETS[1] }],
  },
  { id: 'm1', type: 'm3u', name: 'List', url: 'http://list.test/a.m3u', xtream_catchup: { username: 'cu', password: SECRETS[2] } },
];

export const SEEDED_SETTINGS = {
  theme: 'dark',
  language: 'en',
  tmdbApiKey: SECRETS[3],
  socks5ProxyPassword: SECRETS[4],
  socks5ProxyProfiles: [{ id: 'p1', host: 'proxy.test', password: SECRETS[5] }],
  subtitleSettings: { defaultSize: 40, openSubtitlesPassword: SECRETS[6] },
  globalEpgLinks: [{ id: 'L1', url: 'http://guide.test/xmltv' }],
};

// Provider content first, then the user's data of every kind.
const LIBRARY_SEED = `
  INSERT INTO channels (stream_id, source_id, category_ids, name, is_favorite, fav_order, enabled, alias, stream_icon) VALUES
    ('x1_1', 'x1', '["c1"]', 'One', 1, 2, 1, NULL, 'http://logo/1'),
    ('x1_2', 'x1', '["c1"]', 'Two', 1, NULL, 0, 'My Two', NULL),
    ('x1_3', 'x1', '["c2"]', 'Three', 0, NULL, 1, 'Third', NULL),
    ('x1_4', 'x1', '["c2"]', 'Four', 0, NULL, 0, NULL, NULL),
    ('x1_5', 'x1', '["c2"]', 'Five', 0, NULL, 1, NULL, NULL);
  INSERT INTO channel_categories (stream_id, source_id, category_id) VALUES ('x1_1', 'x1', 'c1');
  INSERT INTO categories (category_id, source_id, category_name, enabled, display_order, filter_words, alias, folder_id) VALUES
    ('c1', 'x1', 'News', 1, 3, NULL, NULL, NULL),
    ('c2', 'x1', 'Sport', 0, NULL, '["ads"]', 'Sports', 'f1'),
    ('c3', 'x1', 'Plain', 1, 0, '[]', ' ', NULL);
  INSERT INTO sourcesMeta (source_id, epg_url, channel_count) VALUES ('x1', 'http://provider.test/xmltv.php', 5);
  INSERT INTO programs (id, stream_id, title, start, "end", source_id) VALUES
    ('p1', 'x1_1', 'Morning', '2024-06-03T06:00:00Z', '2024-06-03T07:00:00Z', 'x1');
  INSERT INTO epg_channels (id, display_name, source_id) VALUES ('one.tv', 'One', 'x1');
  INSERT INTO channelMetadata (stream_id, source_id, resolution_width) VALUES ('x1_1', 'x1', 1920);
  INSERT INTO vodMovies (stream_id, source_id, name) VALUES ('mv1', 'x1', 'Film');
  INSERT INTO vodSeries (series_id, source_id, name) VALUES ('sr1', 'x1', 'Show');
  INSERT INTO vodEpisodes (id, series_id, title) VALUES ('ep1', 'sr1', 'Pilot');
  INSERT INTO vodCategories (category_id, source_id, name, type, enabled, display_order) VALUES
    ('vc1', 'x1', 'Films', 'movie', 0, NULL), ('vc2', 'x1', 'Shows', 'series', 1, 4), ('vc3', 'x1', 'Other', 'movie', 1, NULL);

  INSERT INTO vod_metadata_overrides (override_key, media_id, media_type, title, year, tmdb_id, updated_at) VALUES
    ('movie:mv1', 'mv1', 'movie', 'Better Title', '1999', 603, 1700000000000);
  INSERT INTO custom_groups (group_id, name, display_order, created_at) VALUES ('g1', 'Evening', 0, 1), ('g2', 'Kids', 1, 2);
  INSERT INTO custom_group_channels (group_id, stream_id, display_order, added_at) VALUES
    ('g1', 'x1_3', 1, 1), ('g1', 'x1_1', 0, 1), ('g2', 'gone_9', 0, 1);
  INSERT INTO watchlist (id, program_id, channel_id, channel_name, program_title, start_time, end_time, source_id, added_at,
    reminder_enabled, reminder_minutes, autoswitch_enabled) VALUES
    (7, 'p1', 'x1_1', 'One', 'Morning', 100, 200, 'x1', 50, 1, 5, 0),
    (8, 'p9', 'lonely_1', 'Lonely', 'Late', 300, 400, 'm1', 60, 0, 0, 1);
  INSERT INTO epg_channel_overrides (stream_id, epg_channel_id, stream_icon, timeshift_hours, epg_source_id, match_by_alias) VALUES
    ('x1_1', 'one.tv', 'http://icon/1', 1.5, 'global_epg_L1', 1),
    ('x1_3', 'three.tv', NULL, NULL, 'x1', 0);
  INSERT INTO epg_program_overrides (id, stream_id, title, start, "end", is_deleted, is_custom) VALUES
    ('p1', 'x1_1', 'Renamed', NULL, NULL, 0, 0), ('own1', 'x1_1', 'Mine', '2024-06-03T08:00:00Z', '2024-06-03T09:00:00Z', 0, 1);
  INSERT INTO dvr_schedules (id, source_id, channel_id, channel_name, program_title, scheduled_start, scheduled_end, status,
    created_at, stream_url) VALUES
    (3, 'x1', 'x1_1', 'One', 'Morning', 100, 200, 'scheduled', 10, 'http://provider.test/live/user/${SECRETS[7]}/1.ts'),
    (4, 'x1', 'x1_5', 'Five', 'Match', 300, 400, 'completed', 11, 'http://cdn.test/five.m3u8');
  INSERT INTO dvr_recordings (id, schedule_id, file_path, filename, channel_name, program_title, actual_start, status,
    created_at, progress_seconds, size_bytes) VALUES
    (5, 4, '/rec/match.ts', 'match.ts', 'Five', 'Match', 300, 'completed', 400, 12, 1000);
  INSERT INTO dvr_settings (key, value) VALUES ('storage_path', '/rec'), ('default_end_padding_sec', '600');
  INSERT INTO failover_groups (group_id, name, created_at) VALUES ('fg1', 'Ones', 20);
  INSERT INTO failover_group_members (id, group_id, stream_id, priority) VALUES (1, 'fg1', 'x1_5', 1), (2, 'fg1', 'x1_1', 0);
  INSERT INTO vod_history (id, media_id, media_type, source_id, title, watched_at, progress_seconds, season_num) VALUES
    (1, 'mv1', 'movie', 'x1', 'Film', 500, 60, NULL), (2, 'sr1', 'series', 'x1', 'Show', 600, 30, 1);
  INSERT INTO episode_history (id, episode_id, series_id, source_id, season_num, episode_num, title, watched_at, completed) VALUES
    (1, 'ep1', 'sr1', 'x1', 1, 1, 'Pilot', 600, 1);
  INSERT INTO prefs (key, value) VALUES ('favorite_source_order:x1', '["x1_1","x1_2"]'), ('last_category', 'c1');
  INSERT INTO team_channel_links (id, league_id, team_id, stream_id, channel_name, source_id, auto, confidence, updated_at, priority)
    VALUES ('l1:t1:x1_5', 'l1', 't1', 'x1_5', 'Five', 'x1', 1, 0.8, 700, 2);
  INSERT INTO custom_playlists (playlist_id, name, display_order, created_at) VALUES ('pl1', 'Mine', 0, 30);
  INSERT INTO playlist_category_links (id, playlist_id, source_id, category_id, custom_name, display_order, added_at, folder_id)
    VALUES (1, 'pl1', 'x1', 'c1', 'Headlines', 0, 31, 'f1');
  INSERT INTO playlist_individual_channels (id, playlist_id, stream_id, parent_category_id, display_order, added_at) VALUES
    (1, 'pl1', 'x1_4', 'c1', 0, 32), (2, 'pl1', 'only_in_playlist', NULL, 1, 33);
  INSERT INTO category_folders (folder_id, playlist_id, name, display_order, created_at) VALUES ('f1', 'pl1', 'Folder', 0, 34);
  INSERT INTO local_entries (id, path, filename, title, year, type, addedAt, needsReview, localArt, metadataLocked) VALUES
    ('local-1', '/media/film.mkv', 'film.mkv', 'Home Film', 2001, 'movie', 800, 1, '{"poster":"/media/poster.jpg"}', NULL);
  INSERT INTO app_kv (key, value) VALUES
    ('stremio-watch-history', '{"history":[{"metaId":"tt1","type":"movie"}],"episodeProgress":{"v1":{"finished":true}}}'),
    ('stremio-library', '{"library":[{"id":"tt2","type":"series"}]}'),
    ('kemra.library.local.folders.v1', '["/media",{"path":"/shows","type":"show"}]');
`;

/** Seeds a page's local storage with the values a backup carries, and one it does not. */
export function seedLocal(local) {
  local.setItem('stremio-addons', JSON.stringify({ state: { addons: [{ id: 'cinemeta' }] }, version: 0 }));
  local.setItem('vod-favorites', JSON.stringify({ state: { favorites: [{ id: 'mv1', type: 'movie' }] }, version: 0 }));
  local.setItem('vod-playlists-store', JSON.stringify({ state: { playlists: [{ id: 'vp1', name: 'Later', items: [] }] }, version: 0 }));
  local.setItem('vod-playlists-progress', JSON.stringify({ state: { byItemId: { i1: { progressSeconds: 10 } } }, version: 0 }));
  local.setItem('sports-favorites', JSON.stringify({ state: { favorites: [{ teamId: 't1' }] }, version: 2 }));
  local.setItem('widgetOrder', '["clock","weather"]');
  local.setItem('kemra:pinnedCategories', '["c1"]');
  local.setItem('unrelated-key', 'stays out');
}

/**
 * A page around a library: `shell` (the fake native side with the settings
 * file and vault), `storage` (the platform bridge's storage object), `db`,
 * `file`, `local` and the backup deps over them. Options: `seeded` fills
 * everything; `files` and `vault` seed the fake shell.
 */
export async function openPage({ seeded = false, files = null, vault = {}, now = NOW } = {}) {
  const settingsFile = files ?? { [FILE]: seeded ? { settings: SEEDED_SETTINGS, sources: SEEDED_SOURCES } : {} };
  const { shell, modules: [platform] } = await freshModules({ files: settingsFile, vault }, '../platform/storage.js');
  const { db, file } = await openLibrary();
  const local = new MemoryStorage();
  if (seeded) {
    file.exec(LIBRARY_SEED);
    seedLocal(local);
  }
  const appKv = createAppKv({ db, storage: local, onAppClose: () => {} });
  const notify = vi.fn();
  const deps = {
    db,
    storage: () => platform.storage,
    local,
    appKv: { read: appKv.readAppKv, write: appKv.writeAppKv },
    files: { readText: vi.fn(), writeText: vi.fn() },
    persistedStores: {},
    beforeBuild: vi.fn(),
    now: () => now,
    writeQueue: new Mutex(),
    notify,
  };
  return { shell, storage: platform.storage, db, file, local, deps };
}

/** What a page holds: the library file, the settings file as saved, the vault and local storage. */
export function snapshot(page) {
  return {
    library: dumpFile(page.file),
    settingsFile: page.shell.disk(FILE),
    vault: Object.fromEntries(page.shell.vault),
    local: page.local.entries(),
  };
}

/** A backup file with only the fields a restore requires, and `fields`. */
export const minimalFile = (fields = {}) => ({ version: 13, sources: [], settings: { theme: 'dark' }, ...fields });
