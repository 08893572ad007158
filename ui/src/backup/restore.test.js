import { describe, expect, it } from 'vitest';
import { createFavoritesStore } from '../vod/stores/favoritesStore.js';
import { buildBackup } from './backupFile.js';
import { importBackup, importBackupFromFile } from './restore.js';
import { FILE, NOW, SEEDED_SOURCES, minimalFile, openPage, snapshot } from './testing.js';

const rowsOf = (page, sql) => page.file.run(sql);

async function restored(file, options = {}) {
  const page = await openPage(options);
  const answer = await importBackup(page.deps, file);
  return { page, answer };
}

describe('restoring the user data', () => {
  it('makes one stub of a favourite that is also disabled, and placeholders for channels only other data names', async () => {
    const { page, answer } = await restored(minimalFile({
      favorites: [{ streamId: 'a', sourceId: 's1', name: 'Alpha', favOrder: 3 }],
      channelPreferences: [{ streamId: 'a', sourceId: 's1', enabled: false, alias: null }],
      watchlist: [{
        programId: 'p', channelId: 'r', channelName: 'R', programTitle: 'T', startTime: 1, endTime: 2, sourceId: 's7', addedAt: 0,
      }],
      customGroups: [{ groupId: 'g', name: 'G', channels: ['r', 'grouped'] }],
    }));
    expect(answer).toEqual({ success: true });
    expect(rowsOf(page, 'SELECT stream_id, source_id, name, is_favorite, fav_order, enabled FROM channels ORDER BY stream_id')).toEqual([
      { stream_id: 'a', source_id: 's1', name: 'Alpha', is_favorite: 1, fav_order: 3, enabled: 0 },
      { stream_id: 'grouped', source_id: 'unknown', name: 'Unknown Placeholder', is_favorite: 0, fav_order: null, enabled: 1 },
      { stream_id: 'r', source_id: 's7', name: 'Unknown Placeholder', is_favorite: 0, fav_order: null, enabled: 1 },
    ]);
  });

  it('keeps a guide pin only where it names a source or a global guide link of the file', async () => {
    const { page, answer } = await restored(minimalFile({
      sources: [{ id: 's1', name: 'One' }],
      settings: { theme: 'dark', globalEpgLinks: [{ id: 'L1', url: 'http://g', lastSynced: 9, lastSyncResult: 'ok' }] },
      epgChannelOverrides: [
        { streamId: 'a', epgSourceId: 'global_epg_L1' },
        { streamId: 'b', epgSourceId: 'global_epg_L2', epgChannelId: 'kept.tv' },
        { stream_id: 'c', epg_source_id: ' s1 ' },
        { streamId: 'd', epgSourceId: 'gone' },
      ],
    }));
    expect(answer).toEqual({ success: true });
    expect(rowsOf(page, 'SELECT stream_id, epg_channel_id, epg_source_id FROM epg_channel_overrides ORDER BY stream_id')).toEqual([
      { stream_id: 'a', epg_channel_id: null, epg_source_id: 'global_epg_L1' },
      { stream_id: 'b', epg_channel_id: 'kept.tv', epg_source_id: null },
      { stream_id: 'c', epg_channel_id: null, epg_source_id: ' s1 ' },
      { stream_id: 'd', epg_channel_id: null, epg_source_id: null },
    ]);
    expect(page.shell.disk(FILE).settings.globalEpgLinks).toEqual([{ id: 'L1', url: 'http://g' }]);
  });

  it('restores group channels at positions 0, 1, 2 ... in list order, once each', async () => {
    const { page } = await restored(minimalFile({
      customGroups: [{ groupId: 'g1', name: 'One', displayOrder: 4, channels: ['c', 'a', 'c', 'b'] }, { groupId: 'g2', name: 'Two', channels: [] }],
    }));
    expect(rowsOf(page, 'SELECT group_id, display_order, created_at FROM custom_groups ORDER BY group_id')).toEqual([
      { group_id: 'g1', display_order: 4, created_at: NOW }, { group_id: 'g2', display_order: 1, created_at: NOW },
    ]);
    expect(rowsOf(page, 'SELECT stream_id, display_order FROM custom_group_channels ORDER BY display_order')).toEqual([
      { stream_id: 'c', display_order: 0 }, { stream_id: 'a', display_order: 1 }, { stream_id: 'b', display_order: 2 },
    ]);
  });

  it('maps entries back with their defaults', async () => {
    const { page } = await restored(minimalFile({
      vodHistory: [
        { mediaId: 'm', sourceId: 's', title: 'M', watchedAt: 1 },
        { mediaId: 'e', sourceId: 's', title: 'E', watchedAt: 2, episodeNum: 3 },
      ],
      teamChannelLinks: [
        { leagueId: 'l', teamId: 't', streamId: 'x' },
        { leagueId: 'l', teamId: 't' },
      ],
      dvrRecordings: [{ filePath: '/r.ts', filename: 'r.ts', channelName: 'C', programTitle: 'P', actualStart: 1, createdAt: 2, progressSeconds: null }],
    }));
    expect(rowsOf(page, 'SELECT media_id, media_type FROM vod_history ORDER BY id')).toEqual([
      { media_id: 'm', media_type: 'movie' }, { media_id: 'e', media_type: 'series' },
    ]);
    expect(rowsOf(page, 'SELECT id, channel_name, priority, auto, confidence, updated_at FROM team_channel_links')).toEqual([
      { id: 'l:t:x', channel_name: '', priority: 0, auto: 0, confidence: 1, updated_at: NOW },
    ]);
    expect(rowsOf(page, 'SELECT progress_seconds, status FROM dvr_recordings')).toEqual([{ progress_seconds: 0, status: 'recording' }]);
  });

  it('writes the page stores in their stored form, through a store the page has', async () => {
    const page = await openPage();
    page.local.setItem('stremio-addons', '{"old":true}');
    const favorites = createFavoritesStore({ storage: page.local });
    favorites.getState().addFavorite({ id: 'old', type: 'movie' });
    await importBackup({ ...page.deps, persistedStores: { 'vod-favorites': favorites } }, minimalFile({
      vodFavorites: [{ id: 'new', type: 'series' }],
      vodPlaylistsProgress: { i: { progressSeconds: 5 } },
      sportsFavorites: { favorites: [{ teamId: 't' }] },
      stremioLibrary: { state: { library: [{ id: 'tt3' }] }, version: 0 },
      localLibrary: { entries: [], folders: ['/films', { path: '/tv', type: 'odd' }, { type: 'show' }] },
    }));
    expect(favorites.getState().favorites).toEqual([{ id: 'new', type: 'series' }]);
    expect(page.local.entries()).toEqual({
      'vod-favorites': JSON.stringify({ state: { favorites: [{ id: 'new', type: 'series' }] }, version: 0 }),
      'vod-playlists-progress': JSON.stringify({ state: { byItemId: { i: { progressSeconds: 5 } } }, version: 0 }),
      'sports-favorites': JSON.stringify({ state: { favorites: [{ teamId: 't' }], repairPromptDismissed: false }, version: 2 }),
    });
    expect(rowsOf(page, 'SELECT key, value FROM app_kv ORDER BY key')).toEqual([
      { key: 'kemra.library.local.folders.v1', value: JSON.stringify([{ path: '/films', type: 'mixed' }, { path: '/tv', type: 'mixed' }]) },
      { key: 'stremio-library', value: JSON.stringify({ state: { library: [{ id: 'tt3' }] }, version: 0 }) },
    ]);
  });
});

describe('a file that cannot be restored', () => {
  it.each([
    ['no settings', { version: 13, sources: [] }, 'Invalid backup file format'],
    ['no version', { sources: [], settings: {} }, 'Invalid backup file format'],
    ['a failing step', minimalFile({ favorites: [{ streamId: 'a' }], watchlist: [{ channelId: 'x', sourceId: 's' }] }), 'Restoring Watchlist failed: '],
    ['a failing clear', minimalFile(), 'Restoring Clear Databases failed: Failed to clear table "programs": '],
  ])('(%s) changes nothing', async (_case, file, error) => {
    const page = await openPage({ seeded: true });
    if (error.includes('"programs"')) page.file.exec("CREATE TRIGGER keep BEFORE DELETE ON programs BEGIN SELECT RAISE(ABORT, 'kept'); END");
    await page.storage.getSettings();
    const before = snapshot(page);
    const answer = await importBackup(page.deps, { ...file, sources: file.sources && [{ id: 'other' }] });
    expect(answer.success).toBe(false);
    expect(answer.error.startsWith(error)).toBe(true);
    expect(snapshot(page)).toEqual(before);
    expect(page.deps.notify).not.toHaveBeenCalled();
  });

  it('answers a closed dialog, an empty file and unreadable text as errors', async () => {
    const page = await openPage();
    const answers = [{ canceled: true }, { success: true, data: '' }, { success: true, data: '{nope' }, { success: false, error: 'No access' }];
    page.storage.openJsonFile = async () => answers.shift();
    const errors = [];
    for (let i = 0; i < 4; i += 1) errors.push((await importBackupFromFile(page.deps)).error);
    expect(errors.slice(0, 2)).toEqual(['Cancelled', 'Failed to read file']);
    expect(errors[2]).toMatch(/JSON/);
    expect(errors[3]).toBe('No access');
  });
});

describe('a hostile file', () => {
  it('writes only known columns, bound, and only the layout keys the page keeps', async () => {
    const { page, answer } = await restored(minimalFile({
      userPrefs: [{ key: 'k', value: 'v', 'value) VALUES (1, 2); DROP TABLE channels; --': 'x', rowid: 99 }],
      customPlaylists: [{ playlist_id: 'p', name: "it's; DROP TABLE prefs", created_at: 1, evil: 'ignored' }],
      dvrSettings: [{ key: 'storage_path', value: '/rec', extra: true }],
      watchlist: [{
        programId: 'p', channelId: 'c', channelName: 'C', programTitle: 'T', startTime: 1, endTime: 2, sourceId: 's', addedAt: 0,
        channel_name: 'snake ignored', unknownField: 1,
      }],
      uiLayout: { widgetOrder: '["a"]', 'app-settings': '{"theme":"evil"}', showFavPlaylistName: true },
    }));
    expect(answer).toEqual({ success: true });
    expect(rowsOf(page, 'SELECT key, value FROM prefs')).toEqual([{ key: 'k', value: 'v' }]);
    expect(rowsOf(page, 'SELECT * FROM custom_playlists')).toEqual([{ playlist_id: 'p', name: "it's; DROP TABLE prefs", display_order: 0, created_at: 1 }]);
    expect(rowsOf(page, 'SELECT channel_name FROM watchlist')).toEqual([{ channel_name: 'C' }]);
    expect(page.local.entries()).toEqual({ widgetOrder: '["a"]' });
  });

  it('never sets the signing key, the backup folder or a credential, and a source that stays keeps its vault password', async () => {
    const vault = { 'source.x1': JSON.stringify({ password: 'kept-pass' }), tmdbApiKey: 'my-key' };
    const files = { [FILE]: { settings: { theme: 'light', updatePublicKey: 'mine' }, sources: [{ ...SEEDED_SOURCES[0], password: undefined, backup_credentials: [] }] } };
    const { page, answer } = await restored(minimalFile({
      sources: [{ id: 'new', name: 'New' }, { id: 'x1', name: 'Renamed' }],
      settings: {
        theme: 'dark', updatePublicKey: 'attacker', autoBackupDirectory: '/elsewhere', tmdbApiKey: 'attacker-key', socks5ProxyPassword: '',
      },
    }), { files, vault });
    expect(answer).toEqual({ success: true });
    expect(page.shell.disk(FILE).settings).toEqual({ theme: 'dark', updatePublicKey: 'mine' });
    expect(page.shell.vault.get('tmdbApiKey')).toBe('my-key');
    expect(page.shell.disk(FILE).sources.map((source) => source.name)).toEqual(['New', 'Renamed']);
    expect(JSON.parse(page.shell.vault.get('source.x1'))).toEqual({ password: 'kept-pass' });
    expect((await buildBackup(page.deps)).sources).toEqual([{ id: 'new', name: 'New' }, { id: 'x1', name: 'Renamed' }]);
  });
});
