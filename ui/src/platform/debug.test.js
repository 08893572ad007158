import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell } from '../test/fakeShell.js';
import { debugLog, getLogPath, logError, setDebugLoggingEnabled } from './debug.js';

describe('the log path', () => {
  it('is the log file in the log folder, or a relative path when the folder is unknown', async () => {
    installFakeShell({ commands: { 'plugin:path|resolve_directory': () => '/var/log/kemra' } });
    await expect(getLogPath()).resolves.toEqual({ data: '/var/log/kemra/kemra.log' });
    installFakeShell();
    await expect(getLogPath()).resolves.toEqual({ data: 'logs/kemra.log' });
  });
});

describe('page log lines', () => {
  it('reach the log only while debug logging is on, with credentials masked', async () => {
    const shell = installFakeShell();
    setDebugLoggingEnabled(false);
    debugLog.info('[Sync] start');
    setDebugLoggingEnabled(true);
    debugLog.warn('[Sync] GET', 'http://h/player_api.php?username=me&password=hunter2', { tries: 2 });
    setDebugLoggingEnabled(false);
    logError('[ErrorBoundary] http://me:pw@h/live/me/hunter2/1.ts');
    await Promise.resolve();
    expect(shell.callsOf('plugin:log|log')).toEqual([
      { level: 'warn', message: '[Sync] GET http://h/player_api.php?username=***&password=*** {"tries":2}' },
      { level: 'error', message: '[ErrorBoundary] http://***@h/live/***/***/1.ts' },
    ]);
  });
});

describe('native log lines', () => {
  afterEach(() => {
    setDebugLoggingEnabled(false);
    vi.restoreAllMocks();
  });

  it('reach the console by level through one listener while debug logging is on', async () => {
    let deliver = null;
    const shell = installFakeShell({
      commands: {
        'plugin:event|listen': ({ handler }) => {
          deliver = (payload) => window.__KEMRA_IPC__.deliver(handler, JSON.stringify({ event: 'log://log', id: 9, payload }));
          return 9;
        },
      },
    });
    const consoleOf = Object.fromEntries(['debug', 'info', 'warn', 'error'].map((name) => [name, vi.spyOn(console, name).mockImplementation(() => {})]));
    setDebugLoggingEnabled(true);
    setDebugLoggingEnabled(true);
    await Promise.resolve();
    await Promise.resolve();
    expect(shell.callsOf('plugin:event|listen')).toEqual([{ event: 'log://log', target: { kind: 'Any' }, handler: expect.any(Number) }]);
    deliver({
      records: [
        { level: 'info', target: 'kemra::remote-server', message: '[remote-server] stopped' },
        { level: 'warning', target: 'kemra::updater', message: '[Updater] no key' },
        { level: 'error', target: 'kemra::db', message: '[DB] failed' },
        { level: 'debug', target: 'kemra::shell', message: 'detail' },
      ],
      dropped: 3,
    });
    expect(consoleOf.info).toHaveBeenCalledWith('[native] kemra::remote-server: [remote-server] stopped');
    expect(consoleOf.warn.mock.calls).toEqual([['[native] kemra::updater: [Updater] no key'], ['[native] 3 log lines dropped']]);
    expect(consoleOf.error).toHaveBeenCalledWith('[native] kemra::db: [DB] failed');
    expect(consoleOf.debug).toHaveBeenCalledWith('[native] kemra::shell: detail');

    setDebugLoggingEnabled(false);
    await Promise.resolve();
    expect(shell.callsOf('plugin:event|unlisten')).toEqual([{ event: 'log://log', eventId: 9 }]);
    consoleOf.info.mockClear();
    deliver({ records: [{ level: 'info', target: 't', message: 'late' }], dropped: 0 });
    expect(consoleOf.info).not.toHaveBeenCalled();
  });

  it('never attaches while debug logging stays off, and forgets a listener switched off on its way', async () => {
    const shell = installFakeShell();
    setDebugLoggingEnabled(false);
    setDebugLoggingEnabled(true);
    setDebugLoggingEnabled(false);
    for (let i = 0; i < 5; i += 1) await Promise.resolve();
    expect(shell.callsOf('plugin:event|listen')).toHaveLength(1);
    expect(shell.callsOf('plugin:event|unlisten')).toHaveLength(1);
  });
});
