// Start-up work that belongs to features built elsewhere. Each does nothing
// until its feature provides it with `provideStartupSeams`.

const passThrough = ({ children }) => children;
const nothing = () => {};
const resolved = async () => {};

export const seams = {
  // Module start
  openLibraryDatabase: resolved,
  checkLibraryHealth: resolved,
  applyUiDesign: nothing,
  installThemeApplier: nothing,
  loadLocalLibrary: resolved,
  loadSportsSettings: resolved,
  SourcesVersionProvider: passThrough,

  // App root start-up
  startAutoBackupScheduler: () => nothing,
  clearSyncCache: nothing,
  restoreAppRootSettings: nothing,
  openStartView: nothing,
  setupStremioDefaults: resolved,
  startStremioSync: resolved,
  startNuvioSync: resolved,
  refreshTraktToken: resolved,
  startCastDiscovery: resolved,
  checkForUpdates: resolved,
  openWhatsNew: nothing,
  addToast: nothing,

  // Automatic source refresh
  isEpgStale: async () => false,
  isVodStale: async () => false,
  syncSource: resolved,
  syncVodForSource: resolved,
  syncAllStaleGlobalEpgLinks: resolved,
};

export function provideStartupSeams(implementations) {
  Object.assign(seams, implementations);
}
