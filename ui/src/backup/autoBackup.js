// Backups into a folder: written on demand or by the scheduler, listed, pruned
// to the newest few, and the folder chosen and opened. The folder holds only
// the timed backups' names as far as listing and pruning go: an export saved
// there by hand ("kemra-backup-YYYY-MM-DD.json") is neither counted nor
// deleted.

export const LAST_BACKUP_KEY = 'kemra:lastAutoBackupAt';
export const INSTALLED_AT_KEY = 'kemra:autoBackupInstalledAt';
export const IN_PROGRESS_ERROR = 'A backup is already in progress';
export const DEFAULT_FOLDER_NAME = 'backups';

const BACKUP_NAME = /^kemra-backup-\d{4}-\d{2}-\d{2}T\d{2}-\d{2}-\d{2}\.json$/;

export const isBackupName = (name) => typeof name === 'string' && BACKUP_NAME.test(name);

const two = (value) => String(value).padStart(2, '0');

/** "kemra-backup-" and the local date and time, so that names sort by time. */
export function backupFileName(date) {
  const day = [String(date.getFullYear()).padStart(4, '0'), two(date.getMonth() + 1), two(date.getDate())].join('-');
  const time = [two(date.getHours()), two(date.getMinutes()), two(date.getSeconds())].join('-');
  return `kemra-backup-${day}T${time}.json`;
}

/** Milliseconds stored under `key`, or null when missing or not a whole number. */
export function readStoredTime(storage, key) {
  let text;
  try {
    text = storage?.getItem(key);
  } catch {
    return null;
  }
  if (typeof text !== 'string' || !/^-?\d+$/.test(text.trim())) return null;
  const value = Number(text);
  return Number.isSafeInteger(value) ? value : null;
}

export function writeStoredTime(storage, key, value) {
  try {
    storage?.setItem(key, String(value));
  } catch {
    // the next start counts from the install time instead
  }
}

const customFolderOf = (directory) => (typeof directory === 'string' ? directory.trim() : '');
const errorText = (error) => String(error instanceof Error ? error.message : error ?? '');
const swallow = (work) => Promise.resolve().then(work).catch(() => {});

/**
 * The folder operations over injected services:
 * - `writeBackup(path)`: writes the backup file; may answer { success: false, error } or throw;
 * - `fs`: { mkdir(path, { recursive }), readDir(path), remove(path), forgetFolder(path) };
 * - `dataDir()`, `join(...parts)`: the application's data folder and path joining;
 * - `settings()`: { enabled, intervalHours, maxBackups, directory }; `setSettings(subset)`;
 * - `storage`: local storage; `now()`: milliseconds;
 * - `pickFolder(title)`: a folder dialog, the path or null; `folderDialogTitle()`;
 * - `openPath(folder)`, `revealFile(path)`: the shell's opener and the file manager's selection;
 * - `redact(text)`: masks credentials in an error text.
 */
export function createAutoBackups(services) {
  const { fs, join } = services;
  let inProgress = false;

  const isCustomFolder = () => customFolderOf(services.settings().directory) !== '';

  async function backupFolder() {
    const custom = customFolderOf(services.settings().directory);
    if (custom) return custom;
    return join(String(await services.dataDir()), DEFAULT_FOLDER_NAME);
  }

  async function listBackups(folder) {
    try {
      const where = folder ?? await backupFolder();
      await fs.mkdir(where, { recursive: true });
      const entries = await fs.readDir(where);
      return entries
        .filter((entry) => entry?.isFile !== false && isBackupName(entry?.name))
        .map((entry) => entry.name)
        .sort();
    } catch {
      return [];
    }
  }

  async function prune(folder) {
    const keep = Number(services.settings().maxBackups);
    if (!(keep > 0)) return;
    const names = await listBackups(folder);
    for (const name of names.slice(0, Math.max(0, names.length - keep))) {
      await swallow(() => fs.remove(join(folder, name)));
    }
  }

  async function writeInto(folder) {
    await swallow(() => fs.mkdir(folder, { recursive: true }));
    const filePath = join(folder, backupFileName(new Date(services.now())));
    const written = await services.writeBackup(filePath);
    if (written && written.success === false) throw written.error ?? 'Backup failed';
    return filePath;
  }

  /** { success: true, filePath } or { success: false, error }; one at a time. */
  async function backupNow() {
    if (inProgress) return { success: false, error: IN_PROGRESS_ERROR };
    inProgress = true;
    try {
      const folder = await backupFolder();
      let filePath;
      try {
        filePath = await writeInto(folder);
      } catch (error) {
        return { success: false, error: services.redact(errorText(error)) };
      }
      writeStoredTime(services.storage, LAST_BACKUP_KEY, services.now());
      await prune(folder);
      return { success: true, filePath };
    } catch (error) {
      return { success: false, error: services.redact(errorText(error)) };
    } finally {
      inProgress = false;
    }
  }

  // A custom folder the backups leave goes out of the stored folder list, so
  // the page's reach does not keep growing with every folder once chosen.
  function leaveFolder(previous, next) {
    if (previous && previous !== next) swallow(() => fs.forgetFolder(previous));
  }

  /** Asks for a folder; a chosen one becomes the backup folder. Answers it, or null. */
  async function chooseFolder() {
    const chosen = await services.pickFolder(services.folderDialogTitle());
    if (!chosen) return null;
    const previous = customFolderOf(services.settings().directory);
    services.setSettings({ directory: chosen });
    leaveFolder(previous, customFolderOf(chosen));
    return chosen;
  }

  function useDefaultFolder() {
    const previous = customFolderOf(services.settings().directory);
    services.setSettings({ directory: '' });
    leaveFolder(previous, '');
  }

  /** Opens the folder; when that fails, shows the newest backup in the file manager. Never fails. */
  async function openFolder() {
    await swallow(async () => {
      const folder = await backupFolder();
      await swallow(() => fs.mkdir(folder, { recursive: true }));
      try {
        await services.openPath(folder);
      } catch {
        const newest = (await listBackups(folder)).at(-1);
        if (newest) await services.revealFile(join(folder, newest));
      }
    });
  }

  return {
    backupNow,
    backupFolder,
    isCustomFolder,
    listBackups,
    chooseFolder,
    useDefaultFolder,
    openFolder,
    lastBackupTime: () => readStoredTime(services.storage, LAST_BACKUP_KEY),
  };
}
