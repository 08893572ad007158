import { createContext, useContext } from 'react';
import { invoke } from '../../shell/core.js';
import { openPath } from '../../shell/opener.js';
import * as dialog from '../../shell/dialog.js';
import { libraryAccess } from '../../library/access/index.js';
import { useSettingsStore } from '../../settings/store.js';
import { featureServices } from './binding.js';

/**
 * What the local library screen calls outside itself: the local store, the
 * scan and matching, the shell and the watch history. The feature binds its
 * own modules in binding.js; tests give the screen fakes through
 * LocalServicesProvider.
 */
export const LocalServicesContext = createContext(null);
export const LocalServicesProvider = LocalServicesContext.Provider;

const shellServices = {
  checkPathExists: (path) => invoke('check_path_exists', { path }),
  openFileLocation: (filePath) => invoke('open_file_location', { filePath }).catch(() => openPath(filePath)),
  pickFolder: (title) => dialog.open({ directory: true, multiple: false, title }),
  pickFile: (title) => dialog.open({ directory: false, multiple: false, title }),
  history: libraryAccess,
  tmdbLanguage: () => useSettingsStore.getState().tmdbLanguage || 'en-US',
  scrobbleWatched: async () => {},
  now: () => Date.now(),
};

const DEFAULT_SERVICES = Object.freeze({ ...shellServices, ...featureServices });

export function useLocalServices() {
  return useContext(LocalServicesContext) ?? DEFAULT_SERVICES;
}
