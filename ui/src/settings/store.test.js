import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshModules } from '../test/freshModules.js';

const FILE = '.settings.dat';

async function setUp() {
  delete window.__polyfillsInitialized;
  delete window.storage;
  const { shell, modules: [, store, cached] } = await freshModules(
    { files: { [FILE]: { settings: {} } } },
    '../platform/index.js', '../settings/store.js', '../settings/cachedSettings.js',
  );
  return { shell, store: store.useSettingsStore, cached };
}

const written = (shell) => shell.callsOf('plugin:store|set').filter(({ key }) => key === 'settings').map(({ value }) => value);

function recordEvents(...names) {
  const seen = [];
  const listeners = names.map((name) => {
    const listener = (event) => seen.push([name, event.detail]);
    window.addEventListener(name, listener);
    return [name, listener];
  });
  return { seen, stop: () => listeners.forEach(([name, listener]) => window.removeEventListener(name, listener)) };
}

beforeEach(() => localStorage.clear());
afterEach(() => vi.useRealTimers());

describe('settings setters', () => {
  it('write switches at once and sliders through the debounce', async () => {
    vi.useFakeTimers();
    const { shell, store } = await setUp();
    const events = recordEvents('kemra:retry-settings-changed', 'kemra:catchup-settings-changed');
    store.getState().setCastEnabled(true);
    store.getState().setUiScale(110);
    store.getState().setUiScale(120);
    store.getState().setRetrySettings({ streamMaxRetries: 5, showLoadingScreen: undefined, other: 1 });
    store.getState().setCatchupContinuePlaying(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(store.getState()).toMatchObject({ castEnabled: true, uiScale: 120, streamMaxRetries: 5 });
    expect(written(shell).at(-1)).toEqual({ castEnabled: true, catchupContinuePlaying: true });
    await vi.advanceTimersByTimeAsync(300);
    await vi.waitFor(() => expect(shell.disk(FILE).settings).toEqual({
      castEnabled: true, catchupContinuePlaying: true, uiScale: 120, streamMaxRetries: 5, showLoadingScreen: undefined,
    }));
    expect(events.seen).toEqual([
      ['kemra:retry-settings-changed', { streamMaxRetries: 5, showLoadingScreen: undefined }],
      ['kemra:catchup-settings-changed', { catchupContinuePlaying: true }],
    ]);
    events.stop();
  });

  it('clamps, merges and removes as each composite setter says', async () => {
    const { store } = await setUp();
    const state = () => store.getState();
    state().setStalkerVodPageConcurrency(0);
    expect(state().stalkerVodPageConcurrency).toBe(4);
    state().setStalkerVodPageConcurrency(30);
    expect(state().stalkerVodPageConcurrency).toBe(12);
    state().setStalkerCategoryCacheMinutes('x');
    expect(state().stalkerCategoryCacheMinutes).toBe(0);

    state().setSourceLogoDisplayOverride('s1', 'rectangle');
    state().setSourceLogoDisplayOverride('s2', 'square');
    state().setSourceLogoDisplayOverride('s1', 'default');
    expect(state().sourceLogoDisplayOverrides).toEqual({ s2: 'square' });

    state().setPhoneRemoteConfig({ skin: 'oled', cornerButtons: { topLeft: { enabled: false, action: 'back', customLabel: 'B' } } });
    expect(state().phoneRemoteConfig.skin).toBe('oled');
    expect(state().phoneRemoteConfig.cornerButtons.topLeft.action).toBe('back');
    expect(state().phoneRemoteConfig.cornerButtons.bottomRight.action).toBe('seek_forward');
    state().resetPhoneRemoteConfig();
    expect(state().phoneRemoteConfig.enabledTabs).toEqual(['remote', 'guide', 'sports', 'multiview']);

    state().setTraktSettings({ traktEnabled: true, traktAccessToken: undefined, traktCatalogOrder: null });
    expect(state()).toMatchObject({ traktEnabled: true, traktAccessToken: null, traktCatalogOrder: [] });

    state().setSubtitleSettings({ subColor: '#FF0000' });
    expect(state().subtitleSettings).toMatchObject({ subColor: '#FF0000', defaultSize: 35 });
  });

  it.each([
    ['setTransparentGuideHeight', 'transparentGuideHeight', 150, 100],
    ['setTransparentGuideHeight', 'transparentGuideHeight', 10, 25],
    ['setTransparentGuideHeight', 'transparentGuideHeight', 'abc', 25],
    ['setTransparentGuideOverlayOpacity', 'transparentGuideOverlayOpacity', -5, 0],
    ['setTransparentGuideSidebarOpacity', 'transparentGuideSidebarOpacity', 140, 100],
    ['setTransparentGuideSidebarOpacity', 'transparentGuideSidebarOpacity', 35, 35],
  ])('%s(%j) keeps the transparent guide in range and writes at once', async (setter, key, given, kept) => {
    const { shell, store } = await setUp();
    store.getState()[setter](given);
    expect(store.getState()[key]).toBe(kept);
    await vi.waitFor(() => expect(written(shell).at(-1)).toEqual({ [key]: kept }));
  });

  it('write the default category and the widget sizes through the debounce', async () => {
    vi.useFakeTimers();
    const { shell, store } = await setUp();
    store.getState().setDefaultCategory('__favorites__');
    store.getState().setWidgetScale(1.5);
    store.getState().setSportsBgOpacity(0.4);
    await vi.advanceTimersByTimeAsync(0);
    expect(written(shell)).toEqual([]);
    await vi.advanceTimersByTimeAsync(300);
    await vi.waitFor(() => expect(shell.disk(FILE).settings).toEqual({
      defaultCategory: '__favorites__', widgetScale: 1.5, sportsBgOpacity: 0.4,
    }));
  });

  it('write both refresh intervals in one write', async () => {
    const { shell, store } = await setUp();
    store.getState().setRefreshHours({ vodRefreshHours: 48, epgRefreshHours: 0.0833333333 });
    expect(store.getState()).toMatchObject({ vodRefreshHours: 48, epgRefreshHours: 0.0833333333 });
    await vi.waitFor(() => expect(written(shell)).toEqual([{ vodRefreshHours: 48, epgRefreshHours: 0.0833333333 }]));
  });

  it.each([
    ['Agent/1\r\nX-Injected: yes', 'Agent/1X-Injected: yes'],
    ['Agent\u0000/\u001b2\u007f\u0085', 'Agent/2'],
    ['Tab\tAgent 3 ünï', 'TabAgent 3 ünï'],
    [42, ''],
  ])('store the global user agent %j without control characters', async (typed, kept) => {
    const { shell, store } = await setUp();
    store.getState().setGlobalLiveTvUserAgent(typed);
    expect(store.getState().globalLiveTvUserAgent).toBe(kept);
    await vi.waitFor(() => expect(shell.disk(FILE).settings.globalLiveTvUserAgent).toBe(kept));
  });

  it('raise their window events after the store has changed', async () => {
    const { store } = await setUp();
    const events = recordEvents('kemra:category-settings-changed', 'mpv-cache-size-changed', 'kemra:auto-backup-settings-changed', 'kemra:tmdb-key-changed');
    let seenInStore = null;
    window.addEventListener('kemra:category-settings-changed', () => { seenInStore = store.getState().favoritesMode; }, { once: true });
    store.getState().setCategorySettings({ favoritesMode: 'both', showFavorites: undefined });
    store.getState().setCategorySettings({});
    store.getState().setTimeshiftCacheBytes(1024);
    store.getState().setAutoBackupSettings({ intervalHours: 12 });
    store.getState().setTmdbApiKey('key');
    expect(seenInStore).toBe('both');
    expect(store.getState().autoBackupIntervalHours).toBe(12);
    expect(events.seen).toEqual([
      ['kemra:category-settings-changed', { favoritesMode: 'both' }],
      ['mpv-cache-size-changed', { bytes: 1024 }],
      ['kemra:auto-backup-settings-changed', {}],
      ['kemra:tmdb-key-changed', {}],
    ]);
    events.stop();
  });

  it('answer the write for the settings that need a restart', async () => {
    const { shell, store } = await setUp();
    await expect(store.getState().setHardwareAcceleration(false)).resolves.toEqual({ success: true });
    expect(shell.disk(FILE).settings).toEqual({ hardwareAcceleration: false });
    shell.commands['plugin:store|save'] = () => { throw 'disk full'; };
    await expect(store.getState().setPlayerEngine('libmpv')).resolves.toEqual({ success: false, error: 'disk full' });
    expect(store.getState().playerEngine).toBe('libmpv');
  });

  it('have no setter for keys only the load or the settings panel write', async () => {
    const { store } = await setUp();
    expect(store.getState().setMaxSearchResults).toBeUndefined();
    expect(store.getState().setLayoutSettingsLoaded).toBeUndefined();
    expect(store.getState().setV3DefaultMigrated).toBeUndefined();
  });
});

describe('getCachedSettings', () => {
  it('shares one read for ten seconds', async () => {
    vi.useFakeTimers();
    const { shell, cached } = await setUp();
    await Promise.all([cached.getCachedSettings(), cached.getCachedSettings()]);
    vi.advanceTimersByTime(9_999);
    await cached.getCachedSettings();
    const reads = () => shell.callsOf('plugin:store|get').filter(({ key }) => key === 'settings').length;
    const shared = reads();
    vi.advanceTimersByTime(1);
    await cached.getCachedSettings();
    expect(reads()).toBe(shared + 1);
  });
});
