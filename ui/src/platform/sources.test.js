import { beforeEach, describe, expect, it } from 'vitest';
import { freshModules } from '../test/freshModules.js';

const FILE = '.settings.dat';

const xtream = {
  id: 'x1',
  type: 'xtream',
  name: 'Provider',
  username: 'user',
  password: 'main-pass',
  backup_credentials: [{ username: 'b1', password: 'backup-1' }, { username: 'b2', password: '' }],
};
const m3u = { id: 'm1', type: 'm3u', name: 'List', xtream_catchup: { url: 'http://c', username: 'cu', password: 'catch-pass' } };

async function setUp(shellOptions) {
  const { shell, modules: [sources] } = await freshModules(shellOptions, '../platform/sources.js');
  return { shell, sources };
}

beforeEach(() => localStorage.clear());

describe('the source list', () => {
  it('keeps passwords in one vault entry per source and joins them back on reading', async () => {
    const { shell, sources } = await setUp({ files: { [FILE]: { sources: [] } } });
    await sources.saveSource(xtream);
    await sources.saveSource(m3u);
    await sources.saveSource({ ...xtream, name: 'Renamed' });

    const onDisk = shell.disk(FILE).sources;
    expect(JSON.stringify(onDisk)).not.toMatch(/main-pass|backup-1|catch-pass/);
    expect(onDisk.map((source) => source.name)).toEqual(['Renamed', 'List']);
    expect(onDisk[0].backup_credentials).toEqual([{ username: 'b1' }, { username: 'b2' }]);
    expect(JSON.parse(shell.vault.get('source.x1'))).toEqual({ password: 'main-pass', backupPasswords: ['backup-1'] });

    const { data } = await sources.getSources();
    expect(data).toEqual([{ ...xtream, name: 'Renamed', backup_credentials: [xtream.backup_credentials[0], { username: 'b2' }] }, m3u]);
    expect((await sources.getSource('m1')).data).toEqual(m3u);
    expect((await sources.getSource('nope')).data).toBeUndefined();
  });

  it('moves passwords an older file holds into the vault', async () => {
    const { shell, sources } = await setUp({ files: { [FILE]: { sources: [xtream, { id: 'plain', name: 'No secrets' }] } } });
    const { data } = await sources.getSources();
    expect(data[0]).toEqual(xtream);
    expect(JSON.stringify(shell.disk(FILE).sources)).not.toContain('main-pass');
    expect(shell.vault.has('source.x1')).toBe(true);
    expect(shell.vault.has('source.plain')).toBe(false);
  });

  it('stores passwords in the record only while the vault is unavailable', async () => {
    const { shell, sources } = await setUp({ files: { [FILE]: {} }, vaultAvailable: false });
    await expect(sources.saveSource(xtream)).resolves.toEqual({ success: true, plainPasswords: true });
    expect(shell.disk(FILE).sources).toEqual([xtream]);
  });

  it('says so when the vault refuses a write and the passwords stay in the file', async () => {
    const { shell, sources } = await setUp({ files: { [FILE]: {} } });
    shell.commands['plugin:credentials|set'] = () => { throw 'The vault is locked'; };
    await expect(sources.saveSource(xtream)).resolves.toEqual({ success: true, plainPasswords: true });
    expect(shell.disk(FILE).sources).toEqual([xtream]);
    await expect(sources.saveSource({ id: 'plain', name: 'No secrets' })).resolves.toEqual({ success: true });
  });

  it('removes the vault entry with the source', async () => {
    const { shell, sources } = await setUp({ files: { [FILE]: { sources: [] } } });
    await sources.saveSource(xtream);
    await expect(sources.deleteSource('x1')).resolves.toEqual({ success: true });
    expect(shell.disk(FILE).sources).toEqual([]);
    expect(shell.vault.has('source.x1')).toBe(false);
  });

  it('replaces the list in its new order, keeping the passwords of the ids that stay', async () => {
    const { shell, sources } = await setUp({ files: { [FILE]: { sources: [] } } });
    await sources.saveSource(xtream);
    await sources.saveSource(m3u);
    const restored = [
      { id: 'new', name: 'Added', password: 'new-pass' },
      { ...xtream, password: undefined, backup_credentials: [{ username: 'b1' }, { username: 'b2' }], name: 'Back' },
    ];
    await expect(sources.replaceSources(restored)).resolves.toEqual({ success: true });

    const onDisk = shell.disk(FILE).sources;
    expect(onDisk.map((source) => source.id)).toEqual(['new', 'x1']);
    expect(JSON.stringify(onDisk)).not.toMatch(/main-pass|backup-1|new-pass/);
    expect(JSON.parse(shell.vault.get('source.x1'))).toEqual({ password: 'main-pass', backupPasswords: ['backup-1'] });
    expect(JSON.parse(shell.vault.get('source.new'))).toEqual({ password: 'new-pass' });
    expect(shell.vault.has('source.m1')).toBe(false);
    expect((await sources.getSource('x1')).data).toMatchObject({ name: 'Back', password: 'main-pass' });
  });

  it('answers a failed save as an error instead of throwing', async () => {
    const { shell, sources } = await setUp({ files: { [FILE]: {} } });
    shell.commands['plugin:store|save'] = () => { throw 'Permission denied'; };
    await expect(sources.saveSource(m3u)).resolves.toEqual({ success: false, error: 'Permission denied' });
  });
});
