import { describe, expect, it, vi } from 'vitest';
import { join } from '../shell/path.js';
import { redactText } from '../text/redact.js';
import { backupFileName, createAutoBackups, IN_PROGRESS_ERROR, LAST_BACKUP_KEY } from './autoBackup.js';

const DATA = '/home/me/.local/share/kemra';
const DEFAULT_FOLDER = `${DATA}/backups`;
const NOW = new Date(2026, 2, 5, 7, 8, 9).getTime();
const timed = (day) => `kemra-backup-2026-03-0${day}T01-00-00.json`;

function memoryStorage(entries = {}) {
  const map = new Map(Object.entries(entries));
  return { getItem: (key) => (map.has(key) ? map.get(key) : null), setItem: (key, value) => map.set(key, String(value)) };
}

// A folder tree in memory: folder path -> set of file names.
function setup({ files = {}, settings = {}, writeBackup, openPath, pickFolder } = {}) {
  const folders = new Map(Object.entries(files).map(([folder, names]) => [folder, new Set(names)]));
  const current = { enabled: true, intervalHours: 24, maxBackups: 5, directory: '', ...settings };
  const fileIn = (path) => [path.slice(0, path.lastIndexOf('/')), path.slice(path.lastIndexOf('/') + 1)];
  const fs = {
    mkdir: vi.fn(async (path) => { if (!folders.has(path)) folders.set(path, new Set()); }),
    readDir: vi.fn(async (path) => {
      if (!folders.has(path)) throw `No such folder: ${path}`;
      return [...folders.get(path)].map((name) => ({ name, isFile: !name.endsWith('/'), isDirectory: name.endsWith('/') }));
    }),
    remove: vi.fn(async (path) => {
      const [folder, name] = fileIn(path);
      folders.get(folder).delete(name);
    }),
    forgetFolder: vi.fn(async () => true),
  };
  const storage = memoryStorage();
  const services = {
    writeBackup: writeBackup ?? (async (path) => {
      const [folder, name] = fileIn(path);
      folders.get(folder).add(name);
    }),
    fs,
    dataDir: async () => DATA,
    join,
    settings: () => current,
    setSettings: (values) => Object.assign(current, values),
    storage,
    now: () => NOW,
    pickFolder: pickFolder ?? (async () => null),
    folderDialogTitle: () => 'Choose backup folder',
    openPath: openPath ?? (async () => {}),
    revealFile: vi.fn(async () => {}),
    redact: redactText,
  };
  const backups = createAutoBackups(services);
  return { backups, services, fs, storage, current, names: (folder = DEFAULT_FOLDER) => [...(folders.get(folder) ?? [])].sort() };
}

describe('backups into a folder', () => {
  it('names a backup after the local time, so that names sort by time', () => {
    expect(backupFileName(new Date(2026, 0, 2, 3, 4, 5))).toBe('kemra-backup-2026-01-02T03-04-05.json');
    expect(backupFileName(new Date(2026, 11, 31, 23, 59, 59))).toBe('kemra-backup-2026-12-31T23-59-59.json');
  });

  it('runs one backup at a time and refuses a second while one is running', async () => {
    let finish;
    const { backups, storage, names } = setup({
      writeBackup: (path) => new Promise((resolve) => { finish = () => resolve(path); }),
    });
    const first = backups.backupNow();
    await expect(backups.backupNow()).resolves.toEqual({ success: false, error: IN_PROGRESS_ERROR });
    await vi.waitFor(() => expect(finish).toBeTypeOf('function'));
    finish();
    await expect(first).resolves.toEqual({ success: true, filePath: `${DEFAULT_FOLDER}/kemra-backup-2026-03-05T07-08-09.json` });
    expect(backups.lastBackupTime()).toBe(NOW);
    expect(storage.getItem(LAST_BACKUP_KEY)).toBe(String(NOW));
    expect(names()).toEqual([]);
    // The mark is cleared: the next one runs.
    finish = null;
    const third = backups.backupNow();
    await vi.waitFor(() => expect(finish).toBeTypeOf('function'));
    finish();
    await expect(third).resolves.toMatchObject({ success: true });
  });

  it.each([
    ['keeps 5: the oldest timed backup goes', 5, [timed(2), timed(3), timed(4), timed(5)]],
    ['keeps 0: nothing goes', 0, [timed(1), timed(2), timed(3), timed(4), timed(5)]],
  ])('%s, and a hand-made export or other file is never counted or deleted', async (_, maxBackups, kept) => {
    const others = ['kemra-backup-2026-01-01.json', 'kemra-backup-2026-01-01T00-00-00.json.part', 'notes.txt', 'old/'];
    const { backups, names } = setup({
      settings: { maxBackups },
      files: { [DEFAULT_FOLDER]: [timed(3), timed(1), ...others, timed(5), timed(2), timed(4)] },
    });
    await expect(backups.backupNow()).resolves.toMatchObject({ success: true });
    const made = 'kemra-backup-2026-03-05T07-08-09.json';
    expect(names()).toEqual([...others, ...kept, made].sort());
    await expect(backups.listBackups()).resolves.toEqual([...kept, made]);
  });

  it('answers a failed write with its error, credentials masked, and keeps the last success and every file', async () => {
    const existing = [timed(1), timed(2), timed(3), timed(4), timed(5), timed(6)];
    const { backups, storage, names, fs } = setup({
      files: { [DEFAULT_FOLDER]: existing },
      writeBackup: async () => { throw new Error('Failed to write http://me:secret@tv.example/x: disk full'); },
    });
    storage.setItem(LAST_BACKUP_KEY, '1000');
    await expect(backups.backupNow()).resolves.toEqual({
      success: false, error: 'Failed to write http://***@tv.example/x: disk full',
    });
    expect(storage.getItem(LAST_BACKUP_KEY)).toBe('1000');
    expect(names()).toEqual(existing);
    expect(fs.remove).not.toHaveBeenCalled();
    // An answer of failure from the writer is a failure too.
    const answered = setup({ writeBackup: async () => ({ success: false, error: 'Storage API not available' }) });
    await expect(answered.backups.backupNow()).resolves.toEqual({ success: false, error: 'Storage API not available' });
  });

  it('uses the default folder or the trimmed custom one, and lists nothing from a folder it cannot read', async () => {
    const { backups, current, fs } = setup();
    await expect(backups.backupFolder()).resolves.toBe(DEFAULT_FOLDER);
    expect(backups.isCustomFolder()).toBe(false);
    current.directory = '   ';
    expect(backups.isCustomFolder()).toBe(false);
    current.directory = '  /media/usb/backups ';
    expect(backups.isCustomFolder()).toBe(true);
    await expect(backups.backupFolder()).resolves.toBe('/media/usb/backups');
    fs.readDir.mockRejectedValueOnce('fs: path `/media/usb/backups` is outside the allowed folders');
    await expect(backups.listBackups()).resolves.toEqual([]);
  });

  it('drops a custom folder from the kept folders when another is chosen or the default is used again', async () => {
    const answers = ['/media/a', null, '/media/b', '/media/b'];
    const { backups, current, fs } = setup({ pickFolder: async () => answers.shift() });
    await expect(backups.chooseFolder()).resolves.toBe('/media/a');
    expect(current.directory).toBe('/media/a');
    await expect(backups.chooseFolder()).resolves.toBeNull();
    expect(current.directory).toBe('/media/a');
    expect(fs.forgetFolder).not.toHaveBeenCalled();
    await backups.chooseFolder();
    await backups.chooseFolder();
    backups.useDefaultFolder();
    expect(current.directory).toBe('');
    await vi.waitFor(() => expect(fs.forgetFolder.mock.calls).toEqual([['/media/a'], ['/media/b']]));
  });

  it('opens the folder, and when the opener fails shows the newest timed backup in the file manager', async () => {
    const files = { [DEFAULT_FOLDER]: [timed(2), 'kemra-backup-2026-09-09.json', timed(1)] };
    const opening = setup({ files, openPath: vi.fn(async () => {}) });
    await opening.backups.openFolder();
    const failing = setup({ files, openPath: vi.fn(async () => { throw 'Refused to open'; }) });
    await failing.backups.openFolder();
    for (const { services } of [opening, failing]) expect(services.openPath).toHaveBeenCalledWith(DEFAULT_FOLDER);
    expect(opening.services.revealFile).not.toHaveBeenCalled();
    expect(failing.services.revealFile).toHaveBeenCalledWith(`${DEFAULT_FOLDER}/${timed(2)}`);
  });
});
