import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshModules } from '../test/freshModules.js';

const FILE = '.settings.dat';
const mirror = () => JSON.parse(localStorage.getItem('app-settings') ?? 'null');

async function setUp(shellOptions = {}) {
  const { shell, modules: [settings] } = await freshModules(shellOptions, '../platform/settingsFile.js');
  return { shell, settings };
}

beforeEach(() => localStorage.clear());
afterEach(() => vi.useRealTimers());

describe('the settings write queue', () => {
  it('writes back-to-back partials in order, each over the result of the one before', async () => {
    const { shell, settings } = await setUp({ files: { [FILE]: { settings: { theme: 'dark', uiScale: 90 } } } });
    const first = settings.updateSettings({ uiScale: 110 });
    const second = settings.updateSettings({ theme: 'light' });
    await Promise.all([first, second]);
    expect(shell.disk(FILE).settings).toEqual({ theme: 'light', uiScale: 110 });
    expect(mirror()).toEqual({ uiScale: 110, theme: 'light' });
  });

  it('keeps going after a failed write, and the failure reaches only its own caller', async () => {
    const { shell, settings } = await setUp({ files: { [FILE]: { settings: {} } } });
    let failNextSave = true;
    shell.commands['plugin:store|save'] = () => {
      if (failNextSave) {
        failNextSave = false;
        throw 'disk full';
      }
      return undefined;
    };
    const failed = settings.updateSettings({ a: 1 });
    const next = settings.updateSettings({ b: 2 });
    await expect(failed).rejects.toBe('disk full');
    await expect(next).resolves.toEqual({ success: true });
  });

  it('serialises settings and source writes through one chain', async () => {
    const { shell, modules: [settings, sources] } = await freshModules(
      { files: { [FILE]: { settings: {}, sources: [] } }, vaultAvailable: false },
      '../platform/settingsFile.js', '../platform/sources.js',
    );
    await Promise.all([
      settings.updateSettings({ a: 1 }),
      sources.saveSource({ id: 's1', name: 'One' }),
      settings.updateSettings({ b: 2 }),
    ]);
    const order = shell.calls
      .filter(({ cmd }) => cmd === 'plugin:store|set')
      .map(({ args }) => `${args.key}:${JSON.stringify(args.value)}`);
    expect(order).toEqual(['settings:{"a":1}', 'sources:[{"id":"s1","name":"One"}]', 'settings:{"a":1,"b":2}']);
  });
});

describe('debounced settings', () => {
  it('collects changes for 300 ms after the last one and writes them once', async () => {
    vi.useFakeTimers();
    const { shell, settings } = await setUp({ files: { [FILE]: { settings: { uiScale: 100 } } } });
    settings.debouncedUpdateSettings({ uiScale: 105 });
    await vi.advanceTimersByTimeAsync(200);
    settings.debouncedUpdateSettings({ uiScale: 110, widgetScale: 1.2 });
    await vi.advanceTimersByTimeAsync(200);
    settings.debouncedUpdateSettings({ uiScale: 120 });
    await vi.advanceTimersByTimeAsync(299);
    expect(shell.callsOf('plugin:store|set')).toHaveLength(0);
    expect(mirror()).toBeNull();
    await vi.advanceTimersByTimeAsync(1);
    await vi.waitFor(() => expect(shell.callsOf('plugin:store|save')).toHaveLength(1));
    expect(shell.disk(FILE).settings).toEqual({ uiScale: 120, widgetScale: 1.2 });
    expect(mirror()).toEqual({ uiScale: 120, widgetScale: 1.2 });
  });

  it('flush writes what is pending at once and cancels the timer', async () => {
    vi.useFakeTimers();
    const { shell, settings } = await setUp({ files: { [FILE]: { settings: {} } } });
    settings.debouncedUpdateSettings({ sourceFontSize: 14 });
    await settings.flushDebouncedSettings();
    expect(shell.disk(FILE).settings).toEqual({ sourceFontSize: 14 });
    await vi.advanceTimersByTimeAsync(1000);
    expect(shell.callsOf('plugin:store|save')).toHaveLength(1);
    await settings.flushDebouncedSettings();
    expect(shell.callsOf('plugin:store|save')).toHaveLength(1);
  });

  it('lets a later direct write of a key win over an earlier debounced one', async () => {
    vi.useFakeTimers();
    const { shell, settings } = await setUp({ files: { [FILE]: { settings: {} } } });
    settings.debouncedUpdateSettings({ uiScale: 130, widgetScale: 2 });
    await settings.updateSettings({ uiScale: 100 });
    await vi.advanceTimersByTimeAsync(300);
    await vi.waitFor(() => expect(shell.callsOf('plugin:store|save')).toHaveLength(2));
    expect(shell.disk(FILE).settings).toEqual({ uiScale: 100, widgetScale: 2 });
  });
});

describe('credentials in the settings', () => {
  const OLD_FILE = {
    settings: {
      theme: 'dark',
      tmdbApiKey: 'tmdb-key',
      traktAccessToken: 'trakt-token',
      posterDbApiKey: '',
      subtitleSettings: { defaultSize: 40, openSubtitlesPassword: 'os-pass', subsourceApiKey: 'ss-key' },
      socks5ProxyProfiles: [{ id: 'p1', name: 'Home', password: 'proxy-pass' }, { id: 'p2', name: 'Open' }],
    },
  };

  it('moves credentials of an older file and mirror into the vault and out of both', async () => {
    localStorage.setItem('app-settings', JSON.stringify({ theme: 'dark', simklAccessToken: 'simkl-token', tmdbApiKey: 'old' }));
    const { shell, settings } = await setUp({ files: { [FILE]: OLD_FILE } });

    const { data } = await settings.getSettings();

    expect(Object.fromEntries(shell.vault)).toEqual({
      tmdbApiKey: 'tmdb-key',
      traktAccessToken: 'trakt-token',
      simklAccessToken: 'simkl-token',
      'subtitleSettings.openSubtitlesPassword': 'os-pass',
      'subtitleSettings.subsourceApiKey': 'ss-key',
      'socks5ProxyProfiles.p1.password': 'proxy-pass',
    });
    expect(shell.disk(FILE).settings).toEqual({
      theme: 'dark',
      subtitleSettings: { defaultSize: 40 },
      socks5ProxyProfiles: [{ id: 'p1', name: 'Home' }, { id: 'p2', name: 'Open' }],
    });
    expect(mirror()).toEqual({ theme: 'dark' });
    expect(data).toMatchObject({
      tmdbApiKey: 'tmdb-key',
      traktAccessToken: 'trakt-token',
      simklAccessToken: 'simkl-token',
      subtitleSettings: { defaultSize: 40, openSubtitlesPassword: 'os-pass', subsourceApiKey: 'ss-key' },
      socks5ProxyProfiles: [{ id: 'p1', password: 'proxy-pass' }, { id: 'p2' }],
    });
  });

  it('leaves an older file alone while the vault is unavailable, and still answers its values', async () => {
    const { shell, settings } = await setUp({ files: { [FILE]: OLD_FILE }, vaultAvailable: false });
    const { data } = await settings.getSettings();
    expect(data.tmdbApiKey).toBe('tmdb-key');
    expect(shell.disk(FILE)).toEqual(OLD_FILE);
    expect(shell.vault.size).toBe(0);
  });

  it('writes credentials of a partial to the vault only', async () => {
    const { shell, settings } = await setUp({
      files: { [FILE]: { settings: { socks5ProxyProfiles: [{ id: 'p1' }, { id: 'p2' }] } } },
      vault: { 'socks5ProxyProfiles.p2.password': 'gone-soon', traktRefreshToken: 'refresh' },
    });
    await settings.updateSettings({
      socks5ProxyPassword: 'secret',
      traktRefreshToken: null,
      subtitleSettings: { defaultSize: 30, openSubtitlesToken: 'os-token' },
      socks5ProxyProfiles: [{ id: 'p1', name: 'Home', password: 'p1-pass' }],
    });
    expect(Object.fromEntries(shell.vault)).toEqual({
      socks5ProxyPassword: 'secret',
      'subtitleSettings.openSubtitlesToken': 'os-token',
      'socks5ProxyProfiles.p1.password': 'p1-pass',
    });
    const written = JSON.stringify([shell.disk(FILE), mirror()]);
    for (const secret of ['secret', 'os-token', 'p1-pass']) expect(written).not.toContain(secret);
    expect(shell.disk(FILE).settings).toEqual({
      subtitleSettings: { defaultSize: 30 },
      socks5ProxyProfiles: [{ id: 'p1', name: 'Home' }],
    });
    const { data } = await settings.getSettings();
    expect(data).toMatchObject({ socks5ProxyPassword: 'secret', subtitleSettings: { openSubtitlesToken: 'os-token' } });
    expect(data.traktRefreshToken).toBeUndefined();
  });

  it('keeps a credential for this page only when the vault cannot take it', async () => {
    const { shell, settings } = await setUp({ files: { [FILE]: { settings: { tmdbApiKey: 'old-plain' } } }, vaultAvailable: false });
    await settings.updateSettings({ tmdbApiKey: 'new-key' });
    expect(shell.disk(FILE).settings).toEqual({});
    expect(mirror()).toEqual({});
    expect((await settings.getSettings()).data.tmdbApiKey).toBe('new-key');
  });
});
