import { useEffect } from 'react';
import i18n from '../../i18n/index.js';
import { invoke } from '../../shell/core.js';
import { getVersion } from '../../shell/app.js';
import { getCurrentWindow } from '../../shell/window.js';
import { useSettingsStore } from '../../settings/store.js';
import { openSettingsFile } from '../../platform/storeFile.js';
import { useUIStore } from '../../uiState/uiStore.js';
import { useToastStore } from '../../uiState/toasts.js';
import { clearLiveQueryCache } from '../../library/useLiveQuery.js';
import { pruneWithSettings } from '../../logos/logoCacheClient.js';
import { useStremioAddonStore } from '../../addons/index.js';
import {
  isEpgStale, isVodStale, syncAllStaleGlobalEpgLinks, syncSource, syncVodForSource,
} from '../../sync/index.js';
import { checkForUpdatesAtStart, useUpdateDialogs } from '../../updates/updater.js';
// Not through the backup door: its screen belongs to the settings panel's chunk.
import { startAutoBackupScheduler } from '../../backup/timedBackups.js';
import { AUTO_REFRESH_INTERVAL_MS, createAutoRefresh } from './autoRefresh.js';
import { fitStartupWindowSize } from './windowSize.js';

export const DEFAULT_APP_ICON = 'midnight-4b';
const UPDATE_CHECK_DELAY_MS = 5000;
// The account syncs a little after start, once the page has settled.
export const STREMIO_SYNC_DELAY_MS = 3000;

const swallow = (work) => Promise.resolve().then(work).catch(() => {});
const addToast = (message, type) => useToastStore.getState().addToast(message, type);
const readLocal = (key) => {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
};

async function storedSettings() {
  const answer = await window.storage?.getSettings();
  return answer?.data ?? {};
}

// The Stremio feature loads with its first use, off the start-up path.
async function startStremioSync() {
  const { startStremioSync: start } = await import('../../stremio/index.js');
  await start();
}

// The Nuvio account, likewise off the start-up path.
async function startNuvioSync() {
  const { startNuvioSync: start } = await import('../../nuvio/index.js');
  await start();
}

// A Trakt token near its end is renewed once per start, after the stored tokens are in.
async function refreshTraktToken() {
  const { getScrobbler } = await import('../../scrobbling/index.js');
  await getScrobbler().refreshTraktToken();
}

async function pruneLogoCache() {
  await pruneWithSettings(await storedSettings());
}

async function applyNativeStartupSettings() {
  const settings = await storedSettings();
  if (typeof settings.minimizeToTray === 'boolean') {
    await swallow(() => invoke('set_minimize_to_tray', { enabled: settings.minimizeToTray }));
  }
  const { launchOnStartup, launchToTrayOnStartup } = settings;
  if (typeof launchOnStartup === 'boolean' || typeof launchToTrayOnStartup === 'boolean') {
    let enabled = false;
    if (typeof launchOnStartup === 'boolean') enabled = launchOnStartup;
    else if (typeof launchToTrayOnStartup === 'boolean') enabled = launchToTrayOnStartup;
    await swallow(() => invoke('set_launch_at_startup', { enabled, tray: enabled && launchToTrayOnStartup === true }));
  }
  await sizeWindow(settings);
}

async function sizeWindow(settings) {
  const win = getCurrentWindow();
  if (await win.isMaximized() || await win.isFullscreen()) return;
  let monitor = null;
  try {
    const current = await win.currentMonitor();
    const scale = Number(await win.scaleFactor()) || 1;
    if (current?.size?.width && current?.size?.height) {
      monitor = { width: current.size.width / scale, height: current.size.height / scale };
    }
  } catch {
    // without a monitor the wanted size is used as it is
  }
  const { width, height } = fitStartupWindowSize({ width: settings.startupWidth, height: settings.startupHeight }, monitor);
  await win.setSize(width, height);
}

// The settings file could not be read at start and was kept aside: the program
// runs on its defaults, and the user hears why, once.
async function reportSetAsideSettings() {
  const { setAside } = await openSettingsFile();
  if (setAside) addToast(i18n.t('common:app.settingsSetAside', { file: setAside }), 'error');
}

async function showWhatsNew() {
  const version = await getVersion();
  if (typeof version !== 'string' || version === '') return;
  if (readLocal('kemra_last_version') === version) return;
  useUpdateDialogs.getState().openWhatsNew(version);
  try {
    localStorage.setItem('kemra_last_version', version);
  } catch {
    // shown again next time
  }
}

function whenSettingsLoaded(callback) {
  if (useSettingsStore.getState().layoutSettingsLoaded) {
    callback();
    return;
  }
  const unsubscribe = useSettingsStore.subscribe((state) => {
    if (!state.layoutSettingsLoaded) return;
    unsubscribe();
    callback();
  });
}

// `host` is the app root's part: its own settings restored and the start view opened.
function afterSettingsLoaded(host) {
  swallow(host.restoreAppRootSettings);
  swallow(host.openStartView);
  swallow(() => useStremioAddonStore.getState().initializeDefaults());
  const { navHiddenTabs, epgHiddenButtons } = useSettingsStore.getState();
  useUIStore.getState().setNavHiddenTabs(Array.isArray(navHiddenTabs) ? [...navHiddenTabs] : []);
  useUIStore.getState().setEpgHiddenButtons(Array.isArray(epgHiddenButtons) ? [...epgHiddenButtons] : []);
  setTimeout(() => swallow(startStremioSync), STREMIO_SYNC_DELAY_MS);
  setTimeout(() => swallow(startNuvioSync), STREMIO_SYNC_DELAY_MS);
  swallow(refreshTraktToken);
}

let startedOnce = false;

/** The app root's start-up work that runs once per page load. */
export function runStartupOnce(host = {}) {
  if (startedOnce) return;
  startedOnce = true;
  swallow(pruneLogoCache);
  swallow(clearLiveQueryCache);
  whenSettingsLoaded(() => afterSettingsLoaded(host));
  swallow(applyNativeStartupSettings);
  swallow(() => invoke('init_dvr'));
  swallow(() => invoke('set_app_icon', { iconId: readLocal('kemra_app_icon') || DEFAULT_APP_ICON }));
  setTimeout(() => swallow(checkForUpdatesAtStart), UPDATE_CHECK_DELAY_MS);
  swallow(showWhatsNew);
  swallow(reportSetAsideSettings);
}

const autoRefresh = createAutoRefresh({
  getStorage: () => window.storage,
  invoke,
  ui: useUIStore,
  t: (key, options) => i18n.t(key, options),
  services: { isEpgStale, isVodStale, syncSource, syncVodForSource, syncAllStaleGlobalEpgLinks, addToast },
});

// The timed backups read their settings from the store: they start once the
// stored settings are in, not on the defaults.
function startTimedBackups() {
  let stop = null;
  let stopped = false;
  whenSettingsLoaded(() => {
    if (!stopped) stop = startAutoBackupScheduler();
  });
  return () => {
    stopped = true;
    stop?.();
  };
}

/** Work that lives as long as the app root: the automatic refresh and the timed backups. Answers the stop. */
export function startPeriodicWork() {
  autoRefresh.run({ periodic: false });
  const timer = setInterval(() => autoRefresh.run({ periodic: true }), AUTO_REFRESH_INTERVAL_MS);
  const stopBackups = startTimedBackups();
  return () => {
    clearInterval(timer);
    stopBackups();
  };
}

/**
 * Starts the app root's start-up and periodic work when it mounts; `host`
 * answers restoreAppRootSettings() and openStartView(), run once the settings
 * are loaded.
 */
export function useStartupWork(host) {
  useEffect(() => {
    runStartupOnce(host);
    return startPeriodicWork();
  }, []); // eslint-disable-line react-hooks/exhaustive-deps -- the host's callbacks read the latest state themselves
}
