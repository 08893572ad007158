import { debouncedUpdateSettings, getSettings, updateSettings } from './settingsFile.js';
import { deleteSource, getSource, getSources, replaceSources, saveSource } from './sources.js';
import {
  importM3UFile, openJsonFile, saveCsvFile, saveJsonFile, saveM3UFile,
} from './fileDialogs.js';
import { vault } from './vault.js';

/** The object installed as `window.storage`. */
export const storage = {
  getSettings,
  updateSettings,
  debouncedUpdateSettings,
  getSources,
  getSource,
  saveSource,
  deleteSource,
  replaceSources,
  saveJsonFile,
  saveM3UFile,
  saveCsvFile,
  openJsonFile,
  importM3UFile,
  /** Whether the OS credential vault can hold passwords right now. */
  async isEncryptionAvailable() {
    return { success: true, data: await vault.available() };
  },
};
