import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import '../i18n/index.js';
import { installFakeShell } from '../test/fakeShell.js';
import { useSettingsStore } from '../settings/store.js';
import BackupScreen from './BackupScreen.jsx';
import { backupScreenOps } from './screenOps.js';

const DATA = '/home/me/.local/share/kemra';
const DEFAULT_FOLDER = `${DATA}/backups`;
const timed = (day) => `kemra-backup-2026-03-0${day}T01-00-00.json`;

function shellWith({ folders = {}, picks = [], health = null } = {}) {
  return installFakeShell({
    commands: {
      'plugin:path|resolve_directory': ({ directory }) => (directory === 'AppData' ? DATA : '/tmp'),
      'plugin:fs|mkdir': () => null,
      'plugin:fs|read_dir': ({ path }) => (folders[path] ?? []).map((name) => ({ name, isFile: true, isDirectory: false, isSymlink: false })),
      'plugin:fs|forget_folder': () => true,
      'plugin:dialog|open': () => picks.shift() ?? null,
      db_health: () => health,
    },
  });
}

const click = (name) => fireEvent.click(screen.getByRole('button', { name }));

beforeEach(() => {
  localStorage.clear();
  window.storage = { updateSettings: vi.fn(async () => ({ success: true })), debouncedUpdateSettings: vi.fn() };
  useSettingsStore.setState({
    autoBackupEnabled: true, autoBackupIntervalHours: 24, autoBackupMaxBackups: 5, autoBackupDirectory: '',
  });
});
afterEach(() => {
  delete window.storage;
  vi.useRealTimers();
});

describe('the Export / Import screen', () => {
  it.each([
    [{ db_size: 1023, wal_size: 1024, opens_ok: true }, 'Database: 1023 B  ·  WAL: 1 KB  ·  Opens: yes', false],
    [{ db_size: 1_048_576, wal_size: 0, opens_ok: true }, 'Database: 1.0 MB  ·  WAL: 0 B  ·  Opens: yes', false],
    [{ db_size: 1_500_000_000, wal_size: 250_000_000, opens_ok: true }, 'Database: 1.40 GB  ·  WAL: 238.4 MB  ·  Opens: yes', false],
    [{ db_size: 1_500_000_001, wal_size: 0, opens_ok: true }, 'Database: 1.40 GB  ·  WAL: 0 B  ·  Opens: yes', true],
    [{ db_size: 4096, wal_size: 250_000_001, opens_ok: true }, 'Database: 4 KB  ·  WAL: 238.4 MB  ·  Opens: yes', true],
    [{ db_size: 1_073_741_824, wal_size: 0, opens_ok: false }, 'Database: 1.00 GB  ·  WAL: 0 B  ·  Opens: no', true],
  ])('shows the health check %o as "%s" (warning: %s)', async (health, line, warns) => {
    shellWith({ health });
    render(<BackupScreen />);
    click('Check database health');
    const shown = await screen.findByTestId('backup-health');
    expect(shown.querySelector('.backup-health-line').textContent).toBe(line);
    expect(screen.queryByText('A large or unopenable database was detected.') !== null).toBe(warns);
  });

  it('shows a failing health check in the status line', async () => {
    const shell = shellWith();
    shell.commands.db_health = () => { throw 'Failed to measure kemra.db'; };
    render(<BackupScreen />);
    click('Check database health');
    expect((await screen.findByTestId('backup-status')).textContent).toBe('Failed to measure kemra.db');
    expect(screen.queryByTestId('backup-health')).toBeNull();
  });

  it('counts only timed backups; a chosen folder and then "Use default folder" bring back the default and its count', async () => {
    const shell = shellWith({
      folders: {
        [DEFAULT_FOLDER]: [timed(1), timed(2), 'kemra-backup-2026-03-01.json'],
        '/media/usb/kemra': [timed(3), timed(4), timed(5)],
      },
      picks: ['/media/usb/kemra'],
    });
    render(<BackupScreen />);
    expect((await screen.findByTestId('backup-folder')).textContent).toBe(DEFAULT_FOLDER);
    await waitFor(() => expect(screen.getByTestId('backup-count').textContent).toBe('2 backup(s) saved'));
    expect(screen.queryByText('(custom)')).toBeNull();
    expect(screen.getByText('Last backup: Never')).toBeTruthy();

    click('Choose folder…');
    await waitFor(() => expect(screen.getByTestId('backup-folder').textContent).toBe('/media/usb/kemra'));
    await waitFor(() => expect(screen.getByTestId('backup-count').textContent).toBe('3 backup(s) saved'));
    expect(screen.getByText('(custom)')).toBeTruthy();
    expect(shell.callsOf('plugin:dialog|open')[0]).toMatchObject({ directory: true, multiple: false, title: 'Choose backup folder' });
    expect(useSettingsStore.getState().autoBackupDirectory).toBe('/media/usb/kemra');

    click('Use default folder');
    await waitFor(() => expect(screen.getByTestId('backup-folder').textContent).toBe(DEFAULT_FOLDER));
    await waitFor(() => expect(screen.getByTestId('backup-count').textContent).toBe('2 backup(s) saved'));
    expect(screen.queryByText('(custom)')).toBeNull();
    expect(screen.queryByRole('button', { name: 'Use default folder' })).toBeNull();
    expect(useSettingsStore.getState().autoBackupDirectory).toBe('');
    // The folder the backups left is no longer kept in reach.
    await waitFor(() => expect(shell.callsOf('plugin:fs|forget_folder')).toEqual([{ path: '/media/usb/kemra' }]));
  });

  it('asks before importing; "Restart Later" leaves the page as it is, "Yes, Restart Now" reloads it 100 ms later', async () => {
    shellWith();
    const reload = vi.fn();
    const importFromFile = vi.fn(async () => ({ success: true }));
    render(<BackupScreen ops={{ ...backupScreenOps, importFromFile, reload }} />);
    click('Import from File');
    expect(screen.getByText(/^WARNING: Importing will overwrite/)).toBeTruthy();
    click('Cancel');
    expect(importFromFile).not.toHaveBeenCalled();

    click('Import from File');
    click('Overwrite & Import');
    expect(await screen.findByText('Restart Required')).toBeTruthy();
    click('Restart Later');
    expect(screen.queryByText('Restart Required')).toBeNull();
    await new Promise((resolve) => { setTimeout(resolve, 150); });
    expect(reload).not.toHaveBeenCalled();

    vi.useFakeTimers();
    click('Import from File');
    click('Overwrite & Import');
    await vi.waitFor(() => expect(screen.getByText('Restart Required')).toBeTruthy());
    click('Yes, Restart Now');
    await vi.advanceTimersByTimeAsync(99);
    expect(reload).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(reload).toHaveBeenCalledTimes(1);
    expect(importFromFile).toHaveBeenCalledTimes(2);
  });

  it('reports export, import and "Back up now" outcomes; a closed file dialog shows nothing', async () => {
    const folders = { [DEFAULT_FOLDER]: [timed(1)] };
    shellWith({ folders });
    const exports = [
      { success: false, error: 'Cancelled' },
      { success: true, filePath: '/home/me/kemra-backup-2026-03-05.json' },
      { success: false, error: 'Storage API not available' },
    ];
    const backups = [{ success: false, error: 'disk full' }, { success: true, filePath: `${DEFAULT_FOLDER}/${timed(2)}` }];
    const ops = {
      ...backupScreenOps,
      exportToFile: async () => exports.shift(),
      importFromFile: async () => ({ success: false, error: 'Invalid backup file format' }),
      backupNow: async () => {
        const answer = backups.shift();
        if (answer.success) {
          folders[DEFAULT_FOLDER].push(timed(2));
          localStorage.setItem('kemra:lastAutoBackupAt', String(Date.UTC(2026, 2, 5, 7)));
        }
        return answer;
      },
    };
    render(<BackupScreen ops={ops} />);
    await waitFor(() => expect(screen.getByTestId('backup-count').textContent).toBe('1 backup(s) saved'));

    click('Export to File');
    await waitFor(() => expect(screen.getByRole('button', { name: 'Export to File' }).disabled).toBe(false));
    expect(screen.queryByTestId('backup-status')).toBeNull();
    click('Export to File');
    expect(await screen.findByText('Export successful! Saved to /home/me/kemra-backup-2026-03-05.json')).toBeTruthy();
    click('Export to File');
    expect(await screen.findByText('Storage API not available')).toBeTruthy();
    click('Import from File');
    click('Overwrite & Import');
    expect(await screen.findByText('Invalid backup file format')).toBeTruthy();

    click('Back up now');
    expect(await screen.findByText('Backup failed: disk full')).toBeTruthy();
    expect(screen.getByText('Last backup: Never')).toBeTruthy();
    click('Back up now');
    expect(await screen.findByText(`Backup saved: ${DEFAULT_FOLDER}/${timed(2)}`)).toBeTruthy();
    await waitFor(() => expect(screen.getByTestId('backup-count').textContent).toBe('2 backup(s) saved'));
    expect(screen.queryByText('Last backup: Never')).toBeNull();
  });

  it('shows the interval and count choices only while timed backups are on, and stores a change', () => {
    shellWith();
    render(<BackupScreen />);
    fireEvent.change(screen.getByLabelText('Backup interval'), { target: { value: '168' } });
    fireEvent.change(screen.getByLabelText('Maximum backups to keep'), { target: { value: '1' } });
    expect(useSettingsStore.getState()).toMatchObject({ autoBackupIntervalHours: 168, autoBackupMaxBackups: 1 });
    expect(screen.getByRole('option', { name: 'Keep 1 backup' })).toBeTruthy();
    expect(screen.getByRole('option', { name: 'Every 2 days' })).toBeTruthy();
    fireEvent.click(screen.getByLabelText('Enable automated backups'));
    expect(useSettingsStore.getState().autoBackupEnabled).toBe(false);
    expect(screen.queryByLabelText('Backup interval')).toBeNull();
  });
});
