// What the Export / Import screen does, over the page's services.
import { invoke } from '../shell/core.js';
import { backupService } from './service.js';
import { autoBackups } from './timedBackups.js';

export const backupScreenOps = {
  exportToFile: () => backupService.exportBackupToFile(),
  importFromFile: () => backupService.importBackupFromFile(),
  backupNow: () => autoBackups.backupNow(),
  backupFolder: () => autoBackups.backupFolder(),
  listBackups: (folder) => autoBackups.listBackups(folder),
  lastBackupTime: () => autoBackups.lastBackupTime(),
  chooseFolder: () => autoBackups.chooseFolder(),
  useDefaultFolder: () => autoBackups.useDefaultFolder(),
  openFolder: () => autoBackups.openFolder(),
  checkHealth: () => invoke('db_health'),
  reload: () => window.location.reload(),
};
