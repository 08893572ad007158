import { beforeEach, describe, expect, it, vi } from 'vitest';
import { freshModules } from '../../test/freshModules.js';

const FILE = '.settings.dat';

async function start(settings, {
  maximized = false, monitor = { size: { width: 2732, height: 1536 } }, scale = 2, commands: extra = {},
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
  const { shell, modules: [, work, settingsStore, uiStore, seamsModule] } = await freshModules(
    { files: { [FILE]: { settings } }, commands },
    '../platform/index.js', '../app/bootstrap/startupWork.js', '../settings/store.js', '../uiState/uiStore.js', '../app/bootstrap/seams.js',
  );
  return { shell, work, settings: settingsStore.useSettingsStore, ui: uiStore.useUIStore, seams: seamsModule.seams };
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
    const { work, seams } = await start({});
    seams.openWhatsNew = vi.fn();
    work.runStartupOnce();
    await vi.waitFor(() => expect(localStorage.getItem('kemra_last_version')).toBe('2.5.6'));
    expect(seams.openWhatsNew).toHaveBeenCalledWith('2.5.6');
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
    const { work, seams } = await start({}, { commands: { 'plugin:store|load': load } });
    seams.addToast = vi.fn();
    work.runStartupOnce();
    work.runStartupOnce();
    await vi.waitFor(() => expect(seams.addToast).toHaveBeenCalledTimes(1));
    const [text, type] = seams.addToast.mock.calls[0];
    expect(type).toBe('error');
    expect(text).toContain(kept);
    expect(text).toMatch(/default settings/);
  });

  it('copies the hidden navigation entries once the settings are loaded', async () => {
    const { work, settings, ui, seams } = await start({});
    seams.startCastDiscovery = vi.fn(async () => {});
    work.runStartupOnce();
    expect(ui.getState().navHiddenTabs).toEqual([]);
    settings.setState({ navHiddenTabs: ['sports'], epgHiddenButtons: ['record'], castEnabled: true, layoutSettingsLoaded: true });
    expect(ui.getState()).toMatchObject({ navHiddenTabs: ['sports'], epgHiddenButtons: ['record'] });
    await vi.waitFor(() => expect(seams.startCastDiscovery).toHaveBeenCalledTimes(1));
  });
});
