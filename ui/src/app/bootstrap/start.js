import { getCachedSettings } from '../../settings/cachedSettings.js';
import { loadSettingsIntoStore } from '../../settings/load.js';
import { useSettingsStore } from '../../settings/store.js';
import { initAppCloseListener } from '../../platform/closeListener.js';
import { checkLibraryAtStart, openLibraryAtStart } from '../../library/index.js';
import { applyUiDesign, installThemeApplier } from '../../theme/index.js';
import { loadSportsSettings } from '../../sports/index.js';
import { installStorageQuotaGuard } from './quotaGuard.js';

const swallow = (work) => Promise.resolve().then(work).catch(() => {});

/**
 * The page's module start, after the libraries, the platform bridge, the
 * translations and the stores have initialised on import: everything that must
 * run before the first render, none of it awaited.
 */
export function startPage() {
  swallow(async () => {
    await openLibraryAtStart();
    await checkLibraryAtStart();
  });
  getCachedSettings()
    .then((answer) => answer?.data?.modernUiEnabled ?? 'v3', () => 'v3')
    .then((design) => applyUiDesign(design))
    .catch(() => {});
  try {
    installThemeApplier(useSettingsStore);
  } catch {
    // the page keeps its built-in look
  }
  installStorageQuotaGuard();
  loadSettingsIntoStore();
  initAppCloseListener();
  swallow(loadSportsSettings);
  // Loaded on its own, so the VOD stores it is connected to stay off the first render's path.
  swallow(async () => (await import('./localLibrary.js')).loadLocalLibrary());
}
