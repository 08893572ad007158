import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshModules } from '../test/freshModules.js';

const FILE = '.settings.dat';
const mirror = () => JSON.parse(localStorage.getItem('app-settings') ?? 'null');

async function boot({ settings, mirror: mirrored, shell = {} } = {}) {
  delete window.__polyfillsInitialized;
  delete window.storage;
  if (mirrored) localStorage.setItem('app-settings', JSON.stringify(mirrored));
  const files = settings === undefined ? {} : { [FILE]: { settings } };
  const { shell: fake, modules: [, store, load, i18n] } = await freshModules(
    { files, ...shell },
    '../platform/index.js', '../settings/store.js', '../settings/load.js', '../i18n/index.js',
  );
  const before = { ...store.useSettingsStore.getState() };
  await load.loadSettingsIntoStore();
  // Writes the load starts are not awaited by it.
  await vi.waitFor(() => expect(fake.calls.length).toBeGreaterThan(0));
  await new Promise((resolve) => { setTimeout(resolve, 0); });
  return { shell: fake, state: store.useSettingsStore.getState(), before, store, load, i18n: i18n.default };
}

beforeEach(() => localStorage.clear());
afterEach(async () => {
  const { default: i18n } = await import('../i18n/index.js');
  await i18n.changeLanguage('en');
});

describe('loading the settings', () => {
  it('gives a fresh install every default and writes nothing', async () => {
    const { shell, state } = await boot();
    expect(state.layoutSettingsLoaded).toBe(true);
    expect(state).toMatchObject({
      theme: 'dark-cyan', uiScale: 100, maxSearchResults: 1000, playerEngine: 'libmpv',
      channelInfoOverlayBoxWidth: 380, timeshiftCacheBytes: 268435456, language: 'en',
    });
    expect(shell.callsOf('plugin:store|set')).toEqual([]);
  });

  it('runs the one-time migrations once and writes them with their markers', async () => {
    const { shell, state } = await boot({
      settings: { modernUiEnabled: 'v2', showVolumePercent: false, timeshiftEnabled: false, subtitleSettings: { defaultSize: 40, subAssOverride: 'no' } },
    });
    expect(state).toMatchObject({ modernUiEnabled: 'v3', showVolumePercent: true, timeshiftEnabled: true, timeshiftCacheBytes: 268435456 });
    expect(state.subtitleSettings).toMatchObject({ defaultSize: 40, subAssOverride: 'yes', subColor: '#FFFFFF', subVerticalOffset: 90 });
    await vi.waitFor(() => expect(shell.disk(FILE).settings.timeshiftMigrationCheck).toBe(true));
    const file = shell.disk(FILE).settings;
    expect(file).toMatchObject({
      modernUiEnabled: 'v3', v3DefaultMigrated: true, volumePercentDefaultMigrated: true, subAssOverrideDefaultMigrated: true,
      epgLazyLoadingDefaultMigrated: true, collapseSourceCategoriesOnStartupDefaultMigrated: true,
      subtitleSettings: { defaultSize: 40, subAssOverride: 'yes' }, timeshiftEnabled: true,
    });

    // The next start finds every marker: a switched-off time-shift now stays off.
    const again = await boot({ settings: { ...file, timeshiftEnabled: false, modernUiEnabled: 'v2' } });
    expect(again.state).toMatchObject({ timeshiftEnabled: false, modernUiEnabled: 'v2', channelFontSize: 14 });
    expect(again.shell.callsOf('plugin:store|set')).toEqual([]);
  });

  it('normalises values of the wrong type or out of range', async () => {
    const { state } = await boot({
      mirror: { theme: 'glass-ocean' },
      settings: {
        v3DefaultMigrated: true, volumePercentDefaultMigrated: true, subAssOverrideDefaultMigrated: true,
        epgLazyLoadingDefaultMigrated: true, collapseSourceCategoriesOnStartupDefaultMigrated: true, timeshiftMigrationCheck: true,
        maxSearchResults: 10, favoritesMode: 'other', theme: 'no-such-theme', castEnabled: 'true', channelLogoRoundEdges: 'yes',
        uiScale: '125', sourceFontSize: 'big', stalkerVodPageConcurrency: 30, jellyfinServerUrl: 'http://jf',
        traktWatchlistEnabled: true, traktCatalogsEnabled: 'on', epgAutomatchStripTags: ['HD', 3, 'FHD'],
        shortcuts: ['wrong'], traktAccessToken: 42, trailerSource: 'youtube', language: 'pt', tmdbLanguage: null,
        savedVolume: 64.4,
      },
    });
    expect(localStorage.getItem('kemra_volume')).toBe('64');
    expect(state).toMatchObject({
      maxSearchResults: 50, favoritesMode: 'global', theme: 'glass-ocean', castEnabled: false, channelLogoRoundEdges: 'yes',
      uiScale: 125, sourceFontSize: 12, stalkerVodPageConcurrency: 12, jellyfinEnabled: true,
      traktCatalogsEnabled: { watchlist: true }, epgAutomatchStripTags: ['HD', 'FHD'], shortcuts: {},
      traktAccessToken: null, trailerSource: 'source', language: 'en', tmdbLanguage: 'en-US',
      channelInfoOverlayBoxWidth: 350, channelInfoOverlayOpacity: 70,
    });
  });

  it.each([[99999, 5000], ['abc', 1000], [740.6, 741]])('loads maxSearchResults %j as %j', async (stored, expected) => {
    const { state } = await boot({ settings: { maxSearchResults: stored } });
    expect(state.maxSearchResults).toBe(expected);
  });

  it('keeps a hand-edited transparent guide in range', async () => {
    const { state } = await boot({
      settings: { transparentGuideHeight: '150', transparentGuideOverlayOpacity: -20, transparentGuideSidebarOpacity: 'dim' },
    });
    expect(state).toMatchObject({ transparentGuideHeight: 100, transparentGuideOverlayOpacity: 0, transparentGuideSidebarOpacity: 55 });
    const low = await boot({ settings: { transparentGuideHeight: 10, transparentGuideSidebarOpacity: 120 } });
    expect(low.state).toMatchObject({ transparentGuideHeight: 25, transparentGuideSidebarOpacity: 100 });
  });

  it.each([
    ['Agent/1\r\nX-Injected: yes', 'Agent/1X-Injected: yes'],
    ['Agent/2\u0000\u001b', 'Agent/2'],
    [['Agent/3'], ''],
  ])('loads the global user agent %j as %j', async (stored, expected) => {
    const { state } = await boot({ settings: { globalLiveTvUserAgent: stored } });
    expect(state.globalLiveTvUserAgent).toBe(expected);
  });

  it('switches to the stored language and takes credentials from the vault', async () => {
    const { state, i18n, shell } = await boot({
      settings: { language: 'fr', tmdbApiKey: 'plain-key', subtitleSettings: { openSubtitlesPassword: 'pw' } },
    });
    expect(state.language).toBe('fr');
    expect(i18n.language).toBe('fr');
    expect(state.tmdbApiKey).toBe('plain-key');
    expect(state.subtitleSettings.openSubtitlesPassword).toBe('pw');
    expect(shell.vault.get('tmdbApiKey')).toBe('plain-key');
    await vi.waitFor(() => expect(shell.disk(FILE).settings.timeshiftMigrationCheck).toBe(true));
    expect(JSON.stringify([shell.disk(FILE), mirror()])).not.toMatch(/plain-key|"pw"/);
  });

  it('keeps the values from before the load when the file cannot be read', async () => {
    const { state } = await boot({
      mirror: { uiScale: 130, playerEngine: 'libmpv', theme: 'light' },
      shell: { commands: { 'plugin:store|load': () => { throw 'Permission denied'; } } },
    });
    expect(state).toMatchObject({ layoutSettingsLoaded: true, uiScale: 130, playerEngine: 'libmpv', theme: 'light' });
  });

  it('prefers the mirror for the saved layout and rewrites the mirror appearance keys', async () => {
    const layout = { layout: '2x2', slots: [] };
    const { state } = await boot({
      mirror: { savedLayoutState: layout, appFontFamily: 'fraunces', epgView: 'alternate' },
      settings: { savedLayoutState: { layout: 'main' }, appFontFamily: 'switzer', savedCustomThemes: [{ id: 't1' }] },
    });
    expect(state.savedLayoutState).toEqual(layout);
    expect(state.appFontFamily).toBe('switzer');
    expect(mirror()).toMatchObject({
      epgView: 'alternate', appFontFamily: 'switzer', savedCustomThemes: [{ id: 't1' }], appCustomFontBase64: '',
    });
  });

  it('restores an older install that kept its layout only in the mirror', async () => {
    const { state } = await boot({
      mirror: { savedLayoutState: { layout: 'pip' }, theme: 'solid-aurora', appFontFamily: '', customThemeConfig: { accentColor: '#ff0000' } },
      settings: {},
    });
    expect(state).toMatchObject({ savedLayoutState: { layout: 'pip' }, theme: 'solid-aurora', appFontFamily: 'inter' });
    expect(state.customThemeConfig).toEqual({ accentColor: '#ff0000' });
  });
});

describe('values before the load', () => {
  it('start from the mirror where the key allows it', async () => {
    localStorage.setItem('app-settings', JSON.stringify({
      uiScale: 125, playerEngine: '', mpvQuality: 'quality', oledBlack: 1, language: 'de', hardwareAcceleration: false,
      phoneRemoteConfig: { skin: 'retro' },
    }));
    vi.resetModules();
    const { useSettingsStore } = await import('./store.js');
    expect(useSettingsStore.getState()).toMatchObject({
      uiScale: 125, playerEngine: 'libmpv', mpvQuality: 'quality', oledBlack: true, language: 'de',
      hardwareAcceleration: true, layoutSettingsLoaded: false,
    });
    expect(useSettingsStore.getState().phoneRemoteConfig.skin).toBe('retro');
    expect(useSettingsStore.getState().phoneRemoteConfig.cornerButtons.topRight.action).toBe('toggle_fullscreen');
  });
});
