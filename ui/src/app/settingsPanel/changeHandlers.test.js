import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { create } from 'zustand';
import { createChangeHandler, createGeneralOptionsHandler, HANDLED_KEYS } from './changeHandlers.js';

// Stand-ins for the three stores and the storage the handlers work on.
function setup({ invokeAnswers = {} } = {}) {
  const setterCalls = [];
  const settings = create(() => ({
    setTransparentGuideHeight: (v) => setterCalls.push(['setTransparentGuideHeight', v]),
    setTransparentGuideOverlayOpacity: (v) => setterCalls.push(['setTransparentGuideOverlayOpacity', v]),
    setRetrySettings: (v) => setterCalls.push(['setRetrySettings', v]),
    setCategorySettings: (v) => setterCalls.push(['setCategorySettings', v]),
    setStremioBadgeSize: (v) => setterCalls.push(['setStremioBadgeSize', v]),
    reopenLastOnStartup: true,
  }));
  const ui = create(() => ({ setEpgView: (v) => setterCalls.push(['setEpgView', v]) }));
  const rootSettings = create(() => ({}));
  const writes = [];
  const debounced = [];
  const storage = {
    updateSettings: vi.fn(async (partial) => { writes.push(partial); return { success: true }; }),
    debouncedUpdateSettings: vi.fn((partial) => debounced.push(partial)),
  };
  const invoked = [];
  const invoke = async (cmd, args) => {
    invoked.push([cmd, args]);
    if (cmd in invokeAnswers) return invokeAnswers[cmd];
    throw `Command ${cmd} not found`;
  };
  const storedOnly = {};
  const deps = {
    settings, ui, rootSettings, storage: () => storage, invoke, setStoredOnly: (key, value) => { storedOnly[key] = value; },
  };
  return {
    deps, settings, ui, rootSettings, writes, debounced, invoked, setterCalls, storedOnly, handle: createChangeHandler(deps),
  };
}

afterEach(() => {
  document.documentElement.className = '';
  document.documentElement.removeAttribute('data-hover-details-disabled');
});

describe('the change handler table', () => {
  it('answers the write of a launch option, a failed one included, so a restart can wait for it', async () => {
    const { handle, storedOnly, deps } = setup();
    expect(await handle('mpvParams', '--cache=no')).toEqual({ success: true });
    expect(storedOnly.mpvParams).toBe('--cache=no');
    deps.storage = () => ({ updateSettings: async () => { throw new Error('disk full'); } });
    const failing = createChangeHandler(deps);
    expect(await failing('mpvHwdecEnabled', false)).toEqual({ success: false, error: 'disk full' });
  });

  it.each([
    ['transparentGuideHeight', 10, ['setTransparentGuideHeight', 25]],
    ['transparentGuideHeight', 150, ['setTransparentGuideHeight', 100]],
    ['transparentGuideOverlayOpacity', 150, ['setTransparentGuideOverlayOpacity', 100]],
    ['transparentGuideOverlayOpacity', -5, ['setTransparentGuideOverlayOpacity', 0]],
  ])('clamps %s %s before the store sees it', async (key, value, call) => {
    const { handle, setterCalls, settings } = setup();
    await handle(key, value);
    expect(setterCalls).toEqual([call]);
    expect(settings.getState()[key]).toBe(call[1]);
  });

  it('turns reopening off together with remembering, in the same write and on the screen', async () => {
    const { handle, writes, settings } = setup();
    await handle('rememberLastChannels', false);
    expect(writes).toEqual([{ rememberLastChannels: false, reopenLastOnStartup: false }]);
    expect(settings.getState().reopenLastOnStartup).toBe(false);
    await handle('rememberLastChannels', true);
    expect(writes[1]).toEqual({ rememberLastChannels: true });
  });

  it('clamps the search result limit before writing it', async () => {
    const { handle, writes } = setup();
    await handle('maxSearchResults', 7);
    await handle('maxSearchResults', 99999);
    expect(writes).toEqual([{ maxSearchResults: 50 }, { maxSearchResults: 5000 }]);
  });

  it('runs each kind of row: grouped setters, document classes, the UI store, debounced writes and events', async () => {
    const { handle, writes, debounced, setterCalls } = setup();
    const events = [];
    const listener = (event) => events.push(event.detail);
    window.addEventListener('kemra:skip-intro-settings-changed', listener);
    await handle('streamMaxRetries', 4);
    await handle('showFavorites', false);
    await handle('epgBoldChannelNames', true);
    await handle('epgView', 'alternate');
    await handle('skipIntroTimerSeconds', 12);
    await handle('showHoverDetails', false);
    await handle('stremioBadgeSize', 1.2);
    window.removeEventListener('kemra:skip-intro-settings-changed', listener);
    expect(setterCalls).toEqual([
      ['setRetrySettings', { streamMaxRetries: 4 }], ['setCategorySettings', { showFavorites: false }],
      ['setEpgView', 'alternate'], ['setStremioBadgeSize', 1.2],
    ]);
    expect(document.documentElement.classList.contains('epg-bold-channel-names')).toBe(true);
    expect(document.documentElement.getAttribute('data-hover-details-disabled')).toBe('true');
    expect(writes).toEqual([{ epgBoldChannelNames: true }, { epgView: 'alternate' }, { showHoverDetails: false }]);
    expect(debounced).toEqual([{ skipIntroTimerSeconds: 12 }]);
    expect(events).toEqual([{ skipIntroTimerSeconds: 12 }]);
  });

  it('applies "always on top" to a running pop-out only, and keeps the proxy fields as copies', async () => {
    const running = setup({ invokeAnswers: { popout_is_running: true, popout_set_always_on_top: null } });
    await running.handle('popoutAlwaysOnTop', true);
    expect(running.invoked).toEqual([['popout_is_running', undefined], ['popout_set_always_on_top', { onTop: true }]]);
    const absent = setup();
    await absent.handle('popoutAlwaysOnTop', false);
    expect(absent.writes).toEqual([{ popoutAlwaysOnTop: false }]);
    expect(absent.invoked.map(([cmd]) => cmd)).toEqual(['popout_is_running']);
    await absent.handle('socks5ProxyServer', 'socks5h://10.0.0.1:1080');
    expect(absent.storedOnly.socks5ProxyServer).toBe('socks5h://10.0.0.1:1080');
    expect(absent.writes).toHaveLength(1);
  });

  it('ignores keys it does not know', async () => {
    const { handle, writes } = setup();
    await handle('noSuchSetting', 1);
    expect(writes).toEqual([]);
    expect(HANDLED_KEYS).toContain('logRetentionDays');
  });
});

describe('the general options handler', () => {
  let mirrored;
  beforeEach(() => { mirrored = []; });

  it.each([
    [false, false], ['v1', false], ['v2', 'v2'], ['v3', 'v3'], ['v9', 'v3'], [undefined, 'v3'],
  ])('writes the whole set with the design %s stored as %s', async (design, stored) => {
    const { deps, writes, settings, storedOnly } = setup();
    const handle = createGeneralOptionsHandler({ ...deps, mirror: (set) => mirrored.push(set) });
    const options = { modernUiEnabled: design, uiScale: 115, launchOnStartup: true, launchToTrayOnStartup: false, notAnOption: 1 };
    await handle(options);
    const expected = { modernUiEnabled: stored, uiScale: 115, launchOnStartup: true, launchToTrayOnStartup: false };
    expect(writes).toEqual([expected]);
    expect(mirrored).toEqual([expected]);
    expect(settings.getState()).toMatchObject({ modernUiEnabled: stored, uiScale: 115 });
    expect(storedOnly).toEqual({ launchOnStartup: true, launchToTrayOnStartup: false });
  });
});
