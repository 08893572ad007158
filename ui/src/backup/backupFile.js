// Building the backup object and writing it as a file. The file holds no
// secret: source records without the passwords that live in the vault,
// settings without their credentials, and no recording address that carries
// an account's credentials.

import { splitSourceSecrets } from '../platform/sourceSecrets.js';
import { stripSettingsCredentials } from '../platform/settingsSecrets.js';
import { CANCELLED, backupText, failed, requireStorage } from './outcome.js';
import { readPageStores } from './pageStores.js';
import { readMappedSection, readStoredRows } from './rows.js';
import { BACKUP_VERSION, EMPTY_SETTINGS, MAPPED_SECTIONS, SECTION_ORDER, STORED_SECTIONS } from './tableMaps.js';

const isPlainObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);

async function readSources(storage) {
  const answer = await storage.getSources();
  const list = Array.isArray(answer?.data) ? answer.data : [];
  return list.filter(isPlainObject).map((source) => splitSourceSecrets(source).clean);
}

async function readSettings(storage) {
  const answer = await storage.getSettings();
  const settings = answer?.data;
  if (!isPlainObject(settings) || Object.keys(settings).length === 0) return { ...EMPTY_SETTINGS };
  return stripSettingsCredentials(settings);
}

async function readCustomGroups(db) {
  const groups = await db.query(
    'SELECT group_id, name, display_order FROM custom_groups ORDER BY COALESCE(display_order, 0), rowid',
  );
  const channels = await db.query(
    'SELECT group_id, stream_id FROM custom_group_channels ORDER BY COALESCE(display_order, 0), id',
  );
  const byGroup = new Map(groups.map((group) => [group.group_id, []]));
  for (const { group_id: groupId, stream_id: streamId } of channels) byGroup.get(groupId)?.push(streamId);
  return groups.map((group) => ({
    groupId: group.group_id,
    name: group.name,
    displayOrder: group.display_order,
    channels: byGroup.get(group.group_id),
  }));
}

async function readFailoverGroups(db) {
  const groups = await db.query('SELECT group_id, name, created_at FROM failover_groups ORDER BY rowid');
  const members = await db.query(
    'SELECT id, group_id, stream_id, priority FROM failover_group_members ORDER BY priority, id',
  );
  const byGroup = new Map(groups.map((group) => [group.group_id, []]));
  for (const member of members) {
    byGroup.get(member.group_id)?.push({ id: member.id, streamId: member.stream_id, priority: member.priority });
  }
  return groups.map((group) => ({
    groupId: group.group_id,
    name: group.name,
    createdAt: group.created_at,
    members: byGroup.get(group.group_id),
  }));
}

/**
 * The backup object: its fields in the file's order, sections the page does
 * not hold left out. Throws when the storage object is missing or a read fails.
 */
export async function buildBackup(deps) {
  const storage = requireStorage(deps);
  // Playlist items carry titles and artwork read from the library; they are
  // brought up to date first, as far as that works.
  await Promise.resolve()
    .then(() => deps.beforeBuild?.())
    .catch(() => {});
  const { db } = deps;
  const timestamp = new Date(deps.now()).toISOString();
  // The reads are started together: the SQL service runs them one after
  // another on its connection, while the page is spared a round trip's wait
  // for each.
  const named = (entries, read) => Promise.all(entries.map(async ([name, what]) => [name, await read(db, what)]));
  const [sources, settings, customGroups, failoverGroups, pageStores, mapped, stored] = await Promise.all([
    readSources(storage),
    readSettings(storage),
    readCustomGroups(db),
    readFailoverGroups(db),
    readPageStores(deps),
    named(Object.entries(MAPPED_SECTIONS), readMappedSection),
    named(Object.entries(STORED_SECTIONS), readStoredRows),
  ]);
  const sections = {
    version: BACKUP_VERSION,
    timestamp,
    sources,
    settings,
    customGroups,
    failoverGroups,
    ...pageStores,
    ...Object.fromEntries(mapped),
    ...Object.fromEntries(stored),
  };
  const backup = {};
  for (const name of SECTION_ORDER) if (sections[name] !== undefined) backup[name] = sections[name];
  return backup;
}

/** The file's text: JSON with two-space indentation. */
export const backupFileText = (backup) => JSON.stringify(backup, null, 2);

/** The name an export offers: "kemra-backup-" and the UTC date. */
export const exportFileName = (ms) => `kemra-backup-${new Date(ms).toISOString().slice(0, 10)}.json`;

/** Builds the backup and saves it where the user chooses: {success: true, filePath} or {success: false, error}. */
export async function exportBackupToFile(deps) {
  try {
    const storage = requireStorage(deps);
    const text = backupFileText(await buildBackup(deps));
    const answer = await storage.saveJsonFile(text, exportFileName(deps.now()));
    if (answer?.canceled) return { success: false, error: CANCELLED };
    if (!answer?.success) return failed(answer?.error ?? backupText('exportFailed'));
    return { success: true, filePath: answer.data?.filePath };
  } catch (error) {
    return failed(error);
  }
}

/** Builds the backup and writes it to `path`: {success: true, filePath} or {success: false, error}. */
export async function writeBackupToPath(deps, path) {
  try {
    const text = backupFileText(await buildBackup(deps));
    await deps.files.writeText(path, text);
    return { success: true, filePath: path };
  } catch (error) {
    return failed(error);
  }
}
