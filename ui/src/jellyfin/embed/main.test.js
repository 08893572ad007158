import { afterEach, describe, expect, it, vi } from 'vitest';
import { start } from './main.js';

describe('the injected script', () => {
  afterEach(() => vi.useRealTimers());

  it('installs once per document and answers the native side\'s entry points', () => {
    vi.useFakeTimers();
    const postMessage = vi.fn(() => Promise.resolve(null));
    window.webkit = { messageHandlers: { kemra: { postMessage } } };
    Object.assign(window, { __KEMRA_APP_VERSION__: '2.5.6', __KEMRA_DEVICE_NAME__: 'pc' });
    const ready = vi.fn();
    window.addEventListener('kemra-jellyfin-bridge-ready', ready);
    expect(start(window)).toBe(true);
    const fetchHook = window.fetch;
    expect(start(window)).toBe(false);
    expect(window.fetch).toBe(fetchHook);
    expect(ready).toHaveBeenCalledTimes(1);
    for (const name of ['__kemraJfNav', '__kemraJfReenable', '__kemraOnPlaybackEnded', '__kemraSetDebugLogging']) {
      expect(typeof window[name]).toBe('function');
    }
    expect(document.createElement('video').canPlayType('video/x-matroska')).toBe('probably');
    expect(window.kemraRewriteAuthHeader('MediaBrowser Client="Web"')).toBe('MediaBrowser Client="Kemra"');

    console.log('before');
    window.__kemraSetDebugLogging(true);
    console.warn('stream at', 'http://s/Videos/1/stream?api_key=secret');
    vi.advanceTimersByTime(250);
    const batches = postMessage.mock.calls.map(([text]) => JSON.parse(text)).filter((m) => m.cmd === 'jellyfin_append_logs');
    expect(batches).toHaveLength(1);
    expect(batches[0].args.lines.map((line) => line.replace(/^\[[^\]]+\] /, ''))).toEqual([
      '[WEB] [INFO] [Jellyfin Embed] Debug logging enabled',
      '[WEB] [WARN] stream at http://s/Videos/1/stream?api_key=***',
    ]);
    expect(window.__KEMRA_DEBUG_LOGGING__).toBe(true);
  });
});
