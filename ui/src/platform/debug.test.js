import { describe, expect, it } from 'vitest';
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
