// The page's one set of folder backups and their scheduler, over the shell's
// services and the settings and UI state stores.
import i18n from '../i18n/index.js';
import { invoke } from '../shell/core.js';
import { forgetFolder, mkdir, readDir, remove } from '../shell/fs.js';
import { openPath } from '../shell/opener.js';
import { appDataDir, join } from '../shell/path.js';
import { chooseFolder } from '../platform/fileDialogs.js';
import { useSettingsStore } from '../settings/store.js';
import { useUIStore } from '../uiState/uiStore.js';
import { redactText } from '../text/redact.js';
import { backupService } from './service.js';
import { createAutoBackups } from './autoBackup.js';
import { createBackupScheduler } from './scheduler.js';

function backupSettings() {
  const state = useSettingsStore.getState();
  return {
    enabled: state.autoBackupEnabled,
    intervalHours: state.autoBackupIntervalHours,
    maxBackups: state.autoBackupMaxBackups,
    directory: state.autoBackupDirectory,
  };
}

const localStore = () => {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
};

export const autoBackups = createAutoBackups({
  writeBackup: (path) => backupService.writeBackupToPath(path),
  fs: { mkdir, readDir, remove, forgetFolder },
  dataDir: appDataDir,
  join,
  settings: backupSettings,
  setSettings: (values) => useSettingsStore.getState().setAutoBackupSettings(values),
  storage: localStore(),
  now: () => Date.now(),
  pickFolder: chooseFolder,
  folderDialogTitle: () => i18n.t('settings:backup.chooseFolderTitle'),
  openPath,
  revealFile: (filePath) => invoke('open_file_location', { filePath }),
  redact: redactText,
});

const scheduler = createBackupScheduler({
  backupNow: () => autoBackups.backupNow(),
  settings: backupSettings,
  storage: localStore(),
  syncStore: useUIStore,
  events: typeof window === 'undefined' ? null : window,
});

/** Starts the timed backups (once per page); answers the function that stops them. */
export const startAutoBackupScheduler = () => scheduler.start();
export const stopAutoBackupScheduler = () => scheduler.stop();
