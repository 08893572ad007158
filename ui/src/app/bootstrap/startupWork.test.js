import { beforeEach, describe, expect, it, vi } from 'vitest';
import { freshModules } from '../../test/freshModules.js';
import { createStremioAccountServer } from '../../../../tests/fakes/stremio_account.mjs';

const FILE = '.settings.dat';

async function start(settings, {
  maximized = false, monitor = { size: { width: 2732, height: 1536 } }, scale = 2, commands: extra = {}, vault = {},
} = {}) {
  delete window.__polyfillsInitialized;
  delete window.storage;
  const commands = {
    init_dvr: () => null,
    set_app_icon: () => null,
    set_minimize_to_tray: () => null,
    set_launch_at_startup: () => null,
    prune_logo_cache: () => null,
    health_check: () => ({ ok: true }),
    'plugin:app|version': () => '2.5.6',
    'plugin:window|is_maximized': () => maximized,
    'plugin:window|is_fullscreen': () => false,
    'plugin:window|current_monitor': () => monitor,
    'plugin:window|scale_factor': () => scale,
    'plugin:window|set_size': () => null,
    ...extra,
  };
  const { shell, modules: [, work, settingsStore, uiStore, toasts, updater, addons] } = await freshModules(
    { files: { [FILE]: { settings } }, commands, vault },
    '../platform/index.js', '../app/bootstrap/startupWork.js', '../settings/store.js', '../uiState/uiStore.js', '../uiState/toasts.js',
    '../updates/updater.js', '../addons/index.js',
  );
  return {
    shell, work, settings: settingsStore.useSettingsStore, ui: uiStore.useUIStore, toasts: toasts.useToastStore,
    dialogs: updater.useUpdateDialogs, addons: addons.useStremioAddonStore,
  };
}

beforeEach(() => localStorage.clear());

describe('the app root start-up work', () => {
  it('hands the native side its start-up settings and sizes the window to the monitor', async () => {
    localStorage.setItem('kemra_app_icon', 'neon-robot');
    const { shell, work } = await start({ minimizeToTray: true, launchToTrayOnStartup: true, logoCacheEnabled: true, logoCacheMaxMb: 100 });
    work.runStartupOnce();
    work.runStartupOnce();
    await vi.waitFor(() => expect(shell.callsOf('plugin:window|set_size')).toHaveLength(1));
    expect(shell.callsOf('set_minimize_to_tray')).toEqual([{ enabled: true }]);
    expect(shell.callsOf('set_launch_at_startup')).toEqual([{ enabled: true, tray: true }]);
    expect(shell.callsOf('plugin:window|set_size')[0]).toMatchObject({ width: 1365, height: 768 });
    expect(shell.callsOf('prune_logo_cache')).toEqual([{ maxBytes: 104857600, ttlDays: 30 }]);
    expect(shell.callsOf('init_dvr')).toHaveLength(1);
    expect(shell.callsOf('set_app_icon')).toEqual([{ iconId: 'neon-robot' }]);
  });

  it('leaves a maximised window as it is and calls nothing it has no setting for', async () => {
    const { shell, work } = await start({}, { maximized: true });
    work.runStartupOnce();
    await vi.waitFor(() => expect(shell.callsOf('plugin:window|is_maximized')).toHaveLength(1));
    await new Promise((resolve) => { setTimeout(resolve, 10); });
    expect(shell.callsOf('plugin:window|set_size')).toEqual([]);
    expect(shell.callsOf('set_minimize_to_tray')).toEqual([]);
    expect(shell.callsOf('set_launch_at_startup')).toEqual([]);
    expect(shell.callsOf('prune_logo_cache')).toEqual([]);
    expect(shell.callsOf('set_app_icon')).toEqual([{ iconId: 'midnight-4b' }]);
  });

  it('opens what is new once per version', async () => {
    localStorage.setItem('kemra_last_version', '2.5.5');
    const { work, dialogs } = await start({});
    work.runStartupOnce();
    await vi.waitFor(() => expect(localStorage.getItem('kemra_last_version')).toBe('2.5.6'));
    expect(dialogs.getState()).toMatchObject({ whatsNewOpen: true, whatsNewVersion: '2.5.6' });

    const again = await start({});
    again.work.runStartupOnce();
    await new Promise((resolve) => { setTimeout(resolve, 10); });
    expect(again.dialogs.getState().whatsNewOpen).toBe(false);
  });

  it('says once, as an error notice, that an unreadable settings file was kept aside', async () => {
    const kept = '.settings.dat.unreadable-2026-12-19T05-35-00';
    // The native side reports the set-aside file to the first load only.
    let told = false;
    const load = () => {
      const answer = told ? null : { setAside: kept };
      told = true;
      return answer;
    };
    const { work, toasts } = await start({}, { commands: { 'plugin:store|load': load } });
    work.runStartupOnce();
    work.runStartupOnce();
    await vi.waitFor(() => expect(toasts.getState().toasts).toHaveLength(1));
    const [{ message, type }] = toasts.getState().toasts;
    expect(type).toBe('error');
    expect(message).toContain(kept);
    expect(message).toMatch(/default settings/);
  });

  it('starts the timed backups once the stored settings are in, and stops them with the periodic work', async () => {
    const { work, settings } = await start({});
    const stop = work.startPeriodicWork();
    expect(localStorage.getItem('kemra:autoBackupInstalledAt')).toBeNull();
    settings.setState({ layoutSettingsLoaded: true });
    expect(localStorage.getItem('kemra:autoBackupInstalledAt')).toMatch(/^\d+$/);
    stop();
    // Stopped, it starts again with the next periodic work.
    localStorage.removeItem('kemra:autoBackupInstalledAt');
    work.startPeriodicWork()();
    expect(localStorage.getItem('kemra:autoBackupInstalledAt')).toMatch(/^\d+$/);
  });

  it('copies the hidden navigation entries and runs the app root\'s part once the settings are loaded', async () => {
    const { work, settings, ui, addons } = await start({});
    const host = { restoreAppRootSettings: vi.fn(), openStartView: vi.fn() };
    work.runStartupOnce(host);
    expect(ui.getState().navHiddenTabs).toEqual([]);
    expect(host.openStartView).not.toHaveBeenCalled();
    expect(addons.getState().initialized).toBe(false);
    settings.setState({ navHiddenTabs: ['sports'], epgHiddenButtons: ['record'], layoutSettingsLoaded: true });
    expect(ui.getState()).toMatchObject({ navHiddenTabs: ['sports'], epgHiddenButtons: ['record'] });
    await vi.waitFor(() => expect(host.openStartView).toHaveBeenCalledTimes(1));
    expect(host.restoreAppRootSettings).toHaveBeenCalledTimes(1);
    // The default addon is asked for once the page is ready.
    expect(addons.getState().initialized).toBe(true);
  });

  it('syncs the Stremio account the vault signs in 3 s after the settings are loaded', async () => {
    const account = createStremioAccountServer();
    const authKey = account.openSession();
    const http = ({ url, method, body }) => {
      const answer = account.handle({ path: new URL(url).pathname, method, body });
      return { status: answer.status, statusText: '', url, headers: [], body: answer.body };
    };
    const { work, settings } = await start({}, { vault: { 'stremio.authKey': authKey }, commands: { 'plugin:http|fetch': http } });
    vi.useFakeTimers();
    try {
      work.runStartupOnce({});
      settings.setState({ layoutSettingsLoaded: true });
      await vi.advanceTimersByTimeAsync(2900);
      expect(account.requests).toEqual([]);
      await vi.advanceTimersByTimeAsync(200);
    } finally {
      vi.useRealTimers();
    }
    // The Stremio feature loads only now, on its first use.
    await vi.waitFor(() => expect(account.requests.map((request) => request.method)).toContain('datastoreMeta'), { timeout: 15_000 });
    expect(account.requests[0]).toEqual({ method: 'addonCollectionGet', body: { authKey, type: 'user', update: false } });
  });
});
