import { describe, expect, it } from 'vitest';
import { backupFileText, buildBackup, exportBackupToFile, writeBackupToPath } from './backupFile.js';
import { importBackup } from './restore.js';
import { SECTION_ORDER } from './tableMaps.js';
import { SECRETS, openPage } from './testing.js';

const withoutTime = ({ timestamp: _time, ...rest }) => rest;
const count = (file, table) => file.run(`SELECT COUNT(*) AS n FROM "${table}"`)[0].n;

describe('the backup file', () => {
  it('holds the fields in order, the user data mapped, and no provider content', async () => {
    const page = await openPage({ seeded: true });
    const backup = await buildBackup(page.deps);

    expect(page.deps.beforeBuild).toHaveBeenCalled();
    expect(Object.keys(backup)).toEqual(SECTION_ORDER);
    expect(backup).toMatchObject({ version: 13, timestamp: '2024-06-03T22:30:00.000Z' });
    expect(backup.favorites).toEqual([
      { streamId: 'x1_1', sourceId: 'x1', name: 'One', favOrder: 2 },
      { streamId: 'x1_2', sourceId: 'x1', name: 'Two', favOrder: null },
    ]);
    expect(backup.channelPreferences.map((entry) => [entry.streamId, entry.enabled, entry.alias])).toEqual([
      ['x1_2', false, 'My Two'], ['x1_3', true, 'Third'], ['x1_4', false, null],
    ]);
    expect(backup.categoryPreferences.map((entry) => entry.categoryId)).toEqual(['c1', 'c2']);
    expect(backup.categoryPreferences[1]).toEqual({
      categoryId: 'c2', sourceId: 'x1', name: 'Sport', enabled: false, displayOrder: null, filterWords: ['ads'],
      alias: 'Sports', folderId: 'f1',
    });
    expect(backup.vodCategoryPreferences.map((entry) => entry.categoryId)).toEqual(['vc1', 'vc2']);
    expect(backup.customGroups).toEqual([
      { groupId: 'g1', name: 'Evening', displayOrder: 0, channels: ['x1_1', 'x1_3'] },
      { groupId: 'g2', name: 'Kids', displayOrder: 1, channels: ['gone_9'] },
    ]);
    expect(backup.failoverGroups[0].members.map((member) => member.streamId)).toEqual(['x1_1', 'x1_5']);
    expect(backup.watchlist[1]).toMatchObject({ channelId: 'lonely_1', reminderEnabled: false, autoswitchEnabled: true });
    expect(backup.dvrSchedules.map((entry) => entry.streamUrl)).toEqual([null, 'http://cdn.test/five.m3u8']);
    expect(backup.teamChannelLinks).toEqual([{
      id: 'l1:t1:x1_5', leagueId: 'l1', teamId: 't1', streamId: 'x1_5', channelName: 'Five', sourceId: 'x1',
      priority: 2, auto: 1, confidence: 0.8, updatedAt: 700,
    }]);
    expect(backup.stremioWatchHistory).toEqual({
      state: { history: [{ metaId: 'tt1', type: 'movie' }], episodeProgress: { v1: { finished: true } } }, version: 0,
    });
    expect(backup.localLibrary.folders).toEqual([{ path: '/media', type: 'mixed' }, { path: '/shows', type: 'show' }]);
    expect(backup.localLibrary.entries[0]).toMatchObject({ needsReview: true, metadataLocked: false, localArt: { poster: '/media/poster.jpg' } });
    expect(backup.sportsFavorites).toEqual({ favorites: [{ teamId: 't1' }], repairPromptDismissed: false });
    expect(backup.uiLayout).toEqual({ 'kemra:pinnedCategories': '["c1"]', widgetOrder: '["clock","weather"]' });
  });

  it('carries no secret of the page: sources, settings and recording addresses come without them', async () => {
    const page = await openPage({ seeded: true });
    const text = backupFileText(await buildBackup(page.deps));
    for (const secret of SECRETS) expect(text).not.toContain(secret);
    const backup = JSON.parse(text);
    expect(backup.sources[0]).toMatchObject({ id: 'x1', username: 'user', backup_credentials: [{ username: 'spare' }] });
    expect(backup.settings).toMatchObject({ theme: 'dark', socks5ProxyProfiles: [{ id: 'p1', host: 'proxy.test' }] });
    // The page itself still has them.
    expect((await page.storage.getSources()).data[0].password).toBe(SECRETS[0]);
  });

  it('round trip: restored into an empty library, it gives the same user data back and no provider content', async () => {
    const before = await openPage({ seeded: true });
    const text = backupFileText(await buildBackup(before.deps));

    const after = await openPage();
    await expect(importBackup(after.deps, JSON.parse(text))).resolves.toEqual({ success: true });
    expect(withoutTime(await buildBackup(after.deps))).toEqual(withoutTime(JSON.parse(text)));

    for (const table of ['programs', 'epg_channels', 'channelMetadata', 'vodMovies', 'vodSeries', 'vodEpisodes', 'sourcesMeta', 'channel_categories']) {
      expect(count(after.file, table), table).toBe(0);
    }
    const channels = after.file.run('SELECT stream_id, category_ids, name FROM channels ORDER BY stream_id');
    expect(channels.every((row) => row.category_ids === '[]')).toBe(true);
    expect(channels.find((row) => row.stream_id === 'only_in_playlist').name).toBe('Unknown Placeholder');
    expect(after.deps.notify).toHaveBeenCalledWith('channels', 'clear');
  });

  it('exports under the UTC date and answers a closed dialog as cancelled', async () => {
    const page = await openPage({ seeded: true, now: Date.UTC(2024, 11, 31, 23, 59) });
    const offered = [];
    page.storage.saveJsonFile = async (content, name) => {
      offered.push([JSON.parse(content).version, name]);
      return offered.length === 1 ? { success: true, data: { filePath: `/home/u/${name}` } } : { canceled: true };
    };
    await expect(exportBackupToFile(page.deps)).resolves.toEqual({ success: true, filePath: '/home/u/kemra-backup-2024-12-31.json' });
    await expect(exportBackupToFile(page.deps)).resolves.toEqual({ success: false, error: 'Cancelled' });
    expect(offered.map(([version]) => version)).toEqual([13, 13]);

    await expect(writeBackupToPath(page.deps, '/b/kemra-backup.json')).resolves.toEqual({ success: true, filePath: '/b/kemra-backup.json' });
    const [[path, written]] = page.deps.files.writeText.mock.calls;
    expect([path, written.split('\n')[1]]).toEqual(['/b/kemra-backup.json', '  "version": 13,']);
    page.deps.files.writeText.mockRejectedValueOnce('Permission denied');
    await expect(writeBackupToPath(page.deps, '/ro/x.json')).resolves.toEqual({ success: false, error: 'Permission denied' });
  });

  it('fails without the storage object', async () => {
    const page = await openPage();
    const deps = { ...page.deps, storage: () => null };
    await expect(buildBackup(deps)).rejects.toThrow('Storage API not available');
    await expect(exportBackupToFile(deps)).resolves.toEqual({ success: false, error: 'Storage API not available' });
  });
});
