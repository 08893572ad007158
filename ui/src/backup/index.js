// The backup feature's door: the configuration file and its restore, the
// timed backups into a folder, and the Export / Import settings screen.

import { backupService } from './service.js';

/** The backup object of the user's data (throws on failure). */
export const buildBackup = () => backupService.buildBackup();
/** Asks for a file and saves the backup there: {success: true, filePath} | {success: false, error}. */
export const exportBackupToFile = () => backupService.exportBackupToFile();
/** Writes the backup to `path`: {success: true, filePath} | {success: false, error}. */
export const writeBackupToPath = (path) => backupService.writeBackupToPath(path);
/** The parsed backup file at `path` (throws when it cannot be read). */
export const readBackupFile = (path) => backupService.readBackupFile(path);
/** Restores a parsed backup file: {success: true} | {success: false, error}. */
export const importBackup = (file) => backupService.importBackup(file);
/** Asks for a backup file and restores it: {success: true} | {success: false, error} ("Cancelled" when closed). */
export const importBackupFromFile = () => backupService.importBackupFromFile();

export { CANCELLED } from './outcome.js';
export { exportFileName } from './backupFile.js';

export { default as BackupScreen } from './BackupScreen.jsx';
export { startAutoBackupScheduler, stopAutoBackupScheduler } from './timedBackups.js';
