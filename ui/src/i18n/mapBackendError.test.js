// @vitest-environment node
import { describe, expect, it } from 'vitest';
import i18n from './index.js';
import { EXACT_RULES, PREFIX_RULES, mapBackendError } from './mapBackendError.js';

describe('mapBackendError', () => {
  it.each([
    ['Conflict: overlaps "News" on BBC One', 'This program conflicts with an existing recording.'],
    ['Failed to schedule recording: disk', 'Failed to schedule recording'],
    ['Failed to start instant recording: ffmpeg', 'Failed to start recording'],
    ['Failed to convert recording: x', 'Failed to convert recording'],
    ['Failed to resolve stream URL: 404', 'Failed to resolve stream URL'],
    ['Download interrupted: reset', 'Download interrupted'],
    ['Download interrupted by network error: reset', 'Download interrupted'],
    ['Stream parse EPG failed: bad gzip', 'Failed to parse EPG'],
    ['Stream parse EPG multi failed: bad gzip', 'Failed to parse EPG'],
    ['mpv process (pid=42) exited', 'MPV process failed to start. Check that the bundled MPV is valid and not blocked by antivirus.'],
    ['Failed to launch media receiver: refused', 'Failed to launch media receiver'],
    ['Reconnect to 192.168.1.20:8009 failed', 'Failed to connect'],
    ['Reconnect heartbeat failed: eof', 'Failed to connect'],
    ['Timeout', 'Timeout'],
    ['IPC not connected', 'MPV is not connected'],
    ['Proxy is not enabled or proxy server field is empty', 'Proxy is not enabled or proxy server field is empty'],
    ['timeout', 'timeout'],
    ['Timeout after 5 s', 'Timeout after 5 s'],
    ['conflict: lower case', 'conflict: lower case'],
    ['Something else entirely', 'Something else entirely'],
    ['', ''],
    [null, ''],
    [undefined, ''],
  ])('%j', (text, expected) => {
    expect(mapBackendError(text)).toBe(expected);
  });

  it('uses the chosen language', async () => {
    await i18n.addResource('de', 'player', 'mpvNotConnected', 'MPV ist nicht verbunden');
    await i18n.changeLanguage('de');
    try {
      expect(mapBackendError('IPC not connected')).toBe('MPV ist nicht verbunden');
      expect(mapBackendError('Channel closed')).toBe('Channel closed');
    } finally {
      await i18n.changeLanguage('en');
    }
  });

  it('has an English text for every rule', () => {
    const keys = [...PREFIX_RULES.map((rule) => rule.key), ...Object.values(EXACT_RULES)];
    for (const key of keys) expect(i18n.exists(key, { lng: 'en' }), key).toBe(true);
  });
});
