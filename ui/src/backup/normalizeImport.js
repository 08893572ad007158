// The one step that turns a backup file into what a restore writes: the file
// is checked, its guide pins cleaned, and every section mapped back to the
// rows, settings, sources and page-store values of this program. Nothing is
// written here, so a file that is refused has changed nothing.

import { LEFTOVER_TABLES } from '../library/schemaOps.js';
import { stripSettingsCredentials } from '../platform/settingsSecrets.js';
import { backupText } from './outcome.js';
import { normalizeFolders } from './pageStores.js';
import { mappedRows, objectsOf } from './rows.js';
import {
  CLEARED_TABLES, MAPPED_SECTIONS, SETTINGS_NEVER_IMPORTED, STORED_SECTIONS, UI_LAYOUT_KEYS, isPresent,
} from './tableMaps.js';

const isPlainObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);
const isId = (value) => (typeof value === 'string' && value !== '') || Number.isFinite(value);

const GLOBAL_GUIDE_PREFIX = 'global_epg_';
const EMPTY_CATEGORIES = '[]';

function flagOf(value, fallback) {
  if (value === true || value === 1 || value === '1' || value === 'true') return true;
  if (value === false || value === 0 || value === '0' || value === 'false') return false;
  return fallback;
}

/** The file's settings without credentials, the keys a file may not set, and guide-link sync state. */
function cleanSettings(settings) {
  const clean = stripSettingsCredentials(settings);
  for (const key of SETTINGS_NEVER_IMPORTED) delete clean[key];
  if (Array.isArray(clean.globalEpgLinks)) {
    clean.globalEpgLinks = clean.globalEpgLinks.map((link) => {
      if (!isPlainObject(link)) return link;
      const { lastSynced: _synced, lastSyncResult: _result, ...rest } = link;
      return rest;
    });
  }
  return clean;
}

/**
 * A guide pin names a source of the file or one of its global guide links;
 * a pin naming anything else would point at nothing here, so it goes (the
 * override itself stays).
 */
function cleanPins(overrides, sources, settings) {
  const known = new Set(sources.filter((source) => isId(source.id)).map((source) => String(source.id)));
  for (const link of objectsOf(settings.globalEpgLinks)) {
    if (isId(link.id)) known.add(`${GLOBAL_GUIDE_PREFIX}${link.id}`);
  }
  return overrides.map((entry) => {
    const pin = isPresent(entry.epgSourceId) ? entry.epgSourceId : entry.epg_source_id;
    const text = isPresent(pin) ? String(pin).trim() : '';
    if (text === '' || known.has(text)) return entry;
    const { epgSourceId: _camel, epg_source_id: _snake, ...rest } = entry;
    return rest;
  });
}

/**
 * One channel row per favourite and per channel preference, and a
 * placeholder for every channel that other user data names, so that data
 * still points at a channel until the next sync brings the real one.
 */
function channelStubs(file) {
  const stubs = new Map();
  for (const favorite of objectsOf(file.favorites)) {
    if (!isId(favorite.streamId)) continue;
    const id = String(favorite.streamId);
    stubs.set(id, {
      stream_id: id,
      source_id: favorite.sourceId ?? null,
      name: favorite.name || 'Unknown',
      category_ids: EMPTY_CATEGORIES,
      is_favorite: true,
      fav_order: favorite.favOrder ?? null,
      enabled: true,
    });
  }
  for (const preference of objectsOf(file.channelPreferences)) {
    if (!isId(preference.streamId)) continue;
    const id = String(preference.streamId);
    const earlier = stubs.get(id);
    stubs.set(id, {
      stream_id: id,
      source_id: preference.sourceId ?? earlier?.source_id ?? null,
      name: preference.name || earlier?.name || 'Unknown',
      category_ids: EMPTY_CATEGORIES,
      is_favorite: earlier?.is_favorite ?? false,
      fav_order: earlier?.fav_order ?? null,
      enabled: flagOf(preference.enabled, true),
      alias: preference.alias ?? null,
    });
  }

  // A reminder's or a schedule's source is the best guess at a placeholder's source.
  const named = new Map();
  const nameChannel = (id, source = null) => {
    if (!isId(id) || stubs.has(String(id))) return;
    const key = String(id);
    if (!named.has(key) || (named.get(key) === null && isId(source))) named.set(key, isId(source) ? String(source) : null);
  };
  for (const row of objectsOf(file.playlistIndividualChannels)) nameChannel(row.stream_id);
  for (const group of objectsOf(file.customGroups)) {
    for (const id of Array.isArray(group.channels) ? group.channels : []) nameChannel(id);
  }
  for (const group of objectsOf(file.failoverGroups)) for (const member of objectsOf(group.members)) nameChannel(member.streamId);
  for (const reminder of objectsOf(file.watchlist)) nameChannel(reminder.channelId, reminder.sourceId);
  for (const schedule of objectsOf(file.dvrSchedules)) nameChannel(schedule.channelId, schedule.sourceId);
  for (const [id, source] of named) {
    stubs.set(id, {
      stream_id: id,
      source_id: source ?? 'unknown',
      name: 'Unknown Placeholder',
      category_ids: EMPTY_CATEGORIES,
      is_favorite: false,
      enabled: true,
    });
  }
  return [...stubs.values()];
}

function failoverWrites(file, now) {
  const groups = objectsOf(file.failoverGroups).filter((group) => isId(group.groupId));
  return [
    ['failover_groups', groups.map((group) => ({
      group_id: String(group.groupId), name: group.name ?? '', created_at: group.createdAt ?? now,
    }))],
    ['failover_group_members', groups.flatMap((group) => objectsOf(group.members).map((member) => ({
      id: member.id, group_id: String(group.groupId), stream_id: member.streamId, priority: member.priority ?? 0,
    })))],
  ];
}

/** Groups in file order; each group's channels, once each, at positions 0, 1, 2 ... in list order. */
function customGroupWrites(file, now) {
  const groups = objectsOf(file.customGroups).filter((group) => isId(group.groupId));
  return [
    ['custom_groups', groups.map((group, index) => ({
      group_id: String(group.groupId), name: group.name ?? '', display_order: group.displayOrder ?? index, created_at: now,
    }))],
    ['custom_group_channels', groups.flatMap((group) => {
      const ids = [...new Set((Array.isArray(group.channels) ? group.channels : []).filter(isId).map(String))];
      return ids.map((id, position) => ({ group_id: String(group.groupId), stream_id: id, display_order: position, added_at: now }));
    })],
  ];
}

const LOCAL_ART = 'localArt';

function localEntryRows(entries) {
  return objectsOf(entries).map((entry) => {
    const row = { ...entry };
    if (isPlainObject(row[LOCAL_ART])) row[LOCAL_ART] = JSON.stringify(row[LOCAL_ART]);
    return row;
  });
}

const mapped = (file, name, now) => [[MAPPED_SECTIONS[name].table, mappedRows(file[name], MAPPED_SECTIONS[name], now)]];
const stored = (file, name) => [[STORED_SECTIONS[name], objectsOf(file[name])]];

/**
 * The database steps in the order they run, each with the key of its name:
 * `clear` (tables emptied), `drop` (tables dropped, failures ignored) and
 * `writes` ([table, rows] pairs).
 */
function databaseSteps(file, overrides, now) {
  const steps = [
    { key: 'clearDatabases', drop: LEFTOVER_TABLES.map(([leftover]) => leftover), clear: CLEARED_TABLES },
    { key: 'channelStubs', writes: [['channels', channelStubs(file)]] },
    { key: 'categoryPreferences', writes: mapped(file, 'categoryPreferences', now) },
    { key: 'vodCategoryPreferences', writes: mapped(file, 'vodCategoryPreferences', now) },
    { key: 'watchlist', writes: mapped(file, 'watchlist', now) },
    { key: 'epgChannelOverrides', writes: mapped({ epgChannelOverrides: overrides }, 'epgChannelOverrides', now) },
    { key: 'epgProgramOverrides', writes: mapped(file, 'epgProgramOverrides', now) },
    { key: 'dvrSchedules', writes: mapped(file, 'dvrSchedules', now) },
    { key: 'dvrRecordings', writes: mapped(file, 'dvrRecordings', now) },
    { key: 'dvrSettings', writes: stored(file, 'dvrSettings') },
    { key: 'failoverGroups', writes: failoverWrites(file, now) },
    { key: 'vodMetadataOverrides', writes: mapped(file, 'vodMetadataOverrides', now) },
    { key: 'vodHistory', writes: mapped(file, 'vodHistory', now) },
    { key: 'episodeHistory', writes: mapped(file, 'episodeHistory', now) },
    { key: 'userPrefs', writes: stored(file, 'userPrefs') },
    { key: 'teamChannelLinks', writes: mapped(file, 'teamChannelLinks', now) },
    { key: 'customPlaylists', writes: stored(file, 'customPlaylists') },
    { key: 'playlistCategoryLinks', writes: stored(file, 'playlistCategoryLinks') },
    { key: 'categoryFolders', writes: mapped(file, 'categoryFolders', now) },
    { key: 'playlistIndividualChannels', writes: stored(file, 'playlistIndividualChannels') },
  ];
  if (Array.isArray(file.customGroups)) steps.push({ key: 'customGroups', writes: customGroupWrites(file, now) });
  if (isPlainObject(file.localLibrary)) {
    steps.push({
      key: 'localLibrary',
      clear: [['localEntries', 'local_entries']],
      writes: [['local_entries', localEntryRows(file.localLibrary.entries)]],
    });
  }
  return steps;
}

function pageStoresOf(file) {
  const sports = file.sportsFavorites;
  const layout = isPlainObject(file.uiLayout) ? file.uiLayout : {};
  return {
    stremioAddons: file.stremioAddons,
    stremioWatchHistory: isPlainObject(file.stremioWatchHistory) ? file.stremioWatchHistory : undefined,
    stremioLibrary: isPlainObject(file.stremioLibrary) ? file.stremioLibrary : undefined,
    localFolders: isPlainObject(file.localLibrary) ? normalizeFolders(file.localLibrary.folders) : undefined,
    vodFavorites: Array.isArray(file.vodFavorites) ? file.vodFavorites : undefined,
    vodPlaylists: Array.isArray(file.vodPlaylists) ? file.vodPlaylists : undefined,
    vodPlaylistsProgress: isPlainObject(file.vodPlaylistsProgress) ? file.vodPlaylistsProgress : undefined,
    sportsFavorites: isPlainObject(sports) && Array.isArray(sports.favorites)
      ? { favorites: sports.favorites, repairPromptDismissed: sports.repairPromptDismissed ?? false }
      : undefined,
    uiLayout: UI_LAYOUT_KEYS.filter((key) => typeof layout[key] === 'string').map((key) => [key, layout[key]]),
  };
}

/**
 * Answers {settings, sources, stores, steps} for a parsed backup file, or
 * throws the translated "Invalid backup file format" for a file that is not
 * a backup. `now` (ms) stamps what the file leaves without a time.
 */
export function normalizeImport(file, { now }) {
  if (!isPlainObject(file) || !file.version || !Array.isArray(file.sources) || !isPlainObject(file.settings)) {
    throw new Error(backupText('invalidFormat'));
  }
  const settings = cleanSettings(file.settings);
  const sources = objectsOf(file.sources);
  const overrides = cleanPins(objectsOf(file.epgChannelOverrides), sources, settings);
  return { settings, sources, stores: pageStoresOf(file), steps: databaseSteps(file, overrides, now) };
}
