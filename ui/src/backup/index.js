// The configuration backup: the file, its restore, the timed backups into a
// folder and the Export / Import settings screen.
export { default as BackupScreen } from './BackupScreen.jsx';
export { startAutoBackupScheduler, stopAutoBackupScheduler } from './timedBackups.js';
