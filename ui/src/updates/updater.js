import { create } from 'zustand';
import * as shellUpdater from '../shell/updater.js';

/**
 * The updater service the dialogs use: `check()` answers an update handle
 * {currentVersion, version, body, download(onEvent), install()} or null.
 */
export const updaterService = {
  check: () => shellUpdater.check(),
};

export function provideUpdater(implementation) {
  Object.assign(updaterService, implementation);
}

/** Which of the two dialogs is open: the update dialog, or what's new for a version. */
export const useUpdateDialogs = create((set) => ({
  updateOpen: false,
  whatsNewOpen: false,
  whatsNewVersion: '',
  openUpdate: () => set({ updateOpen: true }),
  closeUpdate: () => set({ updateOpen: false }),
  openWhatsNew: (version) => set({ whatsNewOpen: true, whatsNewVersion: typeof version === 'string' ? version : '' }),
  closeWhatsNew: () => set({ whatsNewOpen: false }),
}));

/** The start-up check: opens the update dialog only when an update is there; failures stay silent. */
export async function checkForUpdatesAtStart(service = updaterService) {
  try {
    if (await service.check()) useUpdateDialogs.getState().openUpdate();
  } catch {
    // a failed start-up check says nothing; the dialog shows errors when the user asks
  }
}
