// Only a view driven by the end-to-end tests (the shell marks it) gets this
// hook: the tests reach the page's source clients, library access, the EPG
// layer and its category reads, the category strip's reads, the logo cache
// client and the app root's play operation through it, so they run in the
// real page against the real shell services; the view store lets them switch
// the views' layouts; the TV focus, the settings store, the page's toasts and
// the guide's door (which opens the custom playlists manager), the VOD door
// (its playlists store), the backup feature's operations (the file's build
// and restore, the timed backups into their folder) and the addons feature's
// door (the stream badge rules), the app root's own settings (the addon pages' stream settings), the Nuvio door (its stores and script streams) and the downloads door (its store and
// `startDownload`) are reachable too, and so is the sports data
// door (its service client, live score caches, team channel links and game
// stream search), with React and its DOM root, so that a test can mount a
// hook of the page (the live scores) as a screen would; for the benchmarks,
// the failover feature's door (its smart grouping), the probe feature's door
// (its client), the probe manager's target reads, the playlist editor's
// reads, the playlist export, the advanced search's filter load, the audio
// visualiser (drawn beside the page's other work) and the provider scripts'
// HTML functions (their parsing and selecting without the sandbox).
export function installAutomationHooks() {
  if (!window.__KEMRA_AUTOMATION__) return;
  window.__kemraAutomation = {
    sources: () => import('../../sources/index.js'),
    library: () => import('../../library/access/index.js'),
    sync: () => import('../../sync/index.js'),
    ui: () => import('../../uiState/uiStore.js'),
    settings: () => import('../../settings/store.js'),
    epg: () => import('../../epg/index.js'),
    epgCategories: () => import('../../epg/categories.js'),
    live: () => import('../../live/sidebarData.js'),
    logos: () => import('../../logos/logoCacheClient.js'),
    navigation: () => import('../../navigation/index.js'),
    toasts: () => import('../../uiState/toasts.js'),
    guide: () => import('../../guide/index.js'),
    vod: () => import('../../vod/index.js'),
    backup: () => import('../../backup/index.js'),
    backupFolder: () => import('../../backup/timedBackups.js'),
    addons: () => import('../../addons/index.js'),
    appRootSettings: () => import('../appRootSettings.js'),
    nuvio: () => import('../../nuvio/index.js'),
    downloads: () => import('../../downloads/index.js'),
    sports: () => import('../../sports/index.js'),
    react: async () => ({ ...await import('react'), ...await import('react-dom/client') }),
    failover: () => import('../../failover/index.js'),
    probe: () => import('../../probe/index.js'),
    probeTargets: () => import('../../probe/manager/targets.js'),
    playlistEditor: () => import('../../playlists/editorData.js'),
    playlistExport: () => import('../../playlists/export.js'),
    searchFilters: () => import('../../search/filters.js'),
    visualizer: () => import('../../visualizer/index.js'),
    nuvioHtml: () => import('../../nuvio/scripts/hostFunctions.js'),
  };
}

/** Offers a component's operations to the tests; answers the removal. */
export function registerAutomation(name, operations) {
  const hooks = window.__kemraAutomation;
  if (!hooks) return () => {};
  hooks[name] = operations;
  return () => {
    if (hooks[name] === operations) delete hooks[name];
  };
}
