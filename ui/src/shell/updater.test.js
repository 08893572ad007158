import { describe, expect, it } from 'vitest';
import { installFakeShell } from '../test/fakeShell.js';
import { check } from './updater.js';

const HANDLE = { rid: 'r1', currentVersion: '2.5.6', version: '2.6.0', date: '2026-12-01', body: '## New' };

describe('the shell updater', () => {
  it('answers null when current and a handle whose steps name the update', async () => {
    installFakeShell({ commands: { 'plugin:updater|check': () => null } });
    await expect(check()).resolves.toBeNull();

    const shell = installFakeShell({
      commands: {
        'plugin:updater|check': () => HANDLE,
        'plugin:updater|download': ({ onEvent }) => {
          const id = Number(onEvent.split(':')[1]);
          window.__KEMRA_IPC__.deliver(id, JSON.stringify({ event: 'Started', data: { contentLength: 4 } }));
          window.__KEMRA_IPC__.deliver(id, JSON.stringify({ event: 'Progress', data: { chunkLength: 4 } }));
          window.__KEMRA_IPC__.deliver(id, JSON.stringify({ event: 'Finished', data: null }));
          return null;
        },
        'plugin:updater|install': () => ({ installed: false, path: '/cache/updates/kemra-r1' }),
      },
    });
    const update = await check();
    expect(update).toMatchObject({ currentVersion: '2.5.6', version: '2.6.0', date: '2026-12-01', body: '## New', available: true });
    const events = [];
    await update.download((event) => events.push(event.event));
    expect(events).toEqual(['Started', 'Progress', 'Finished']);
    await expect(update.install()).resolves.toEqual({ installed: false, path: '/cache/updates/kemra-r1' });
    expect(shell.callsOf('plugin:updater|install')).toEqual([{ rid: 'r1' }]);
    expect(shell.callsOf('plugin:updater|download')[0].rid).toBe('r1');
  });

  it('passes a failed check or download on', async () => {
    installFakeShell({ commands: { 'plugin:updater|check': () => { throw 'Update check failed: HTTP 404'; } } });
    await expect(check()).rejects.toBe('Update check failed: HTTP 404');
    installFakeShell({
      commands: {
        'plugin:updater|check': () => HANDLE,
        'plugin:updater|download': () => { throw 'Update package does not match its signature'; },
      },
    });
    const update = await check();
    await expect(update.download(() => {})).rejects.toBe('Update package does not match its signature');
  });
});
