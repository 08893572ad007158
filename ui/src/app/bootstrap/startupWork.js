import { useEffect } from 'react';
import i18n from '../../i18n/index.js';
import { invoke } from '../../shell/core.js';
import { getVersion } from '../../shell/app.js';
import { getCurrentWindow } from '../../shell/window.js';
import { useSettingsStore } from '../../settings/store.js';
import { openSettingsFile } from '../../platform/storeFile.js';
import { useUIStore } from '../../uiState/uiStore.js';
import { pruneWithSettings } from '../../logos/logoCacheClient.js';
import { AUTO_REFRESH_INTERVAL_MS, createAutoRefresh } from './autoRefresh.js';
import { seams } from './seams.js';
import { fitStartupWindowSize } from './windowSize.js';

export const DEFAULT_APP_ICON = 'midnight-4b';
const ADDON_SYNC_DELAY_MS = 3000;
const UPDATE_CHECK_DELAY_MS = 5000;

const swallow = (work) => Promise.resolve().then(work).catch(() => {});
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
  if (setAside) seams.addToast(i18n.t('common:app.settingsSetAside', { file: setAside }), 'error');
}

async function showWhatsNew() {
  const version = await getVersion();
  if (typeof version !== 'string' || version === '') return;
  if (readLocal('kemra_last_version') === version) return;
  seams.openWhatsNew(version);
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

function afterSettingsLoaded() {
  swallow(seams.restoreAppRootSettings);
  swallow(seams.openStartView);
  const { navHiddenTabs, epgHiddenButtons, castEnabled } = useSettingsStore.getState();
  useUIStore.getState().setNavHiddenTabs(Array.isArray(navHiddenTabs) ? [...navHiddenTabs] : []);
  useUIStore.getState().setEpgHiddenButtons(Array.isArray(epgHiddenButtons) ? [...epgHiddenButtons] : []);
  swallow(seams.setupStremioDefaults);
  setTimeout(() => swallow(seams.startStremioSync), ADDON_SYNC_DELAY_MS);
  setTimeout(() => swallow(seams.startNuvioSync), ADDON_SYNC_DELAY_MS);
  if (castEnabled === true) swallow(seams.startCastDiscovery);
}

let startedOnce = false;

/** The app root's start-up work that runs once per page load. */
export function runStartupOnce() {
  if (startedOnce) return;
  startedOnce = true;
  swallow(pruneLogoCache);
  swallow(seams.clearSyncCache);
  whenSettingsLoaded(afterSettingsLoaded);
  swallow(seams.refreshTraktToken);
  swallow(applyNativeStartupSettings);
  swallow(() => invoke('init_dvr'));
  swallow(() => invoke('set_app_icon', { iconId: readLocal('kemra_app_icon') || DEFAULT_APP_ICON }));
  setTimeout(() => swallow(seams.checkForUpdates), UPDATE_CHECK_DELAY_MS);
  swallow(showWhatsNew);
  swallow(reportSetAsideSettings);
}

const autoRefresh = createAutoRefresh({
  getStorage: () => window.storage,
  invoke,
  ui: useUIStore,
  t: (key, options) => i18n.t(key, options),
  seams,
});

/** Work that lives as long as the app root: the backup scheduler and the automatic refresh. Answers the stop. */
export function startPeriodicWork() {
  let stopBackups = () => {};
  try {
    stopBackups = seams.startAutoBackupScheduler() ?? stopBackups;
  } catch {
    // no automatic backups this session
  }
  autoRefresh.run({ periodic: false });
  const timer = setInterval(() => autoRefresh.run({ periodic: true }), AUTO_REFRESH_INTERVAL_MS);
  return () => {
    clearInterval(timer);
    try {
      stopBackups();
    } catch {
      // nothing to stop
    }
  };
}

/** Starts the app root's start-up and periodic work when it mounts. */
export function useStartupWork() {
  useEffect(() => {
    runStartupOnce();
    return startPeriodicWork();
  }, []);
}
