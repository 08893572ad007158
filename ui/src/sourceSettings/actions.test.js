import { afterEach, describe, expect, it, vi } from 'vitest';
import { dumpFile } from '../test/libraryHarness.js';
import { openAccess, rows } from '../library/access/testing.js';
import { createSourceActions, SWAP_SYNC_DELAY_MS } from './actions.js';
import { emptyForm } from './sourceForm.js';

// Source s1 with live and on-demand rows; two channels of s2 pinned to s1's
// guide and one pinned elsewhere.
const LIBRARY = `
  INSERT INTO sourcesMeta (source_id) VALUES ('s1'), ('s2');
  INSERT INTO channels (stream_id, source_id, category_ids, name) VALUES
    ('s1_1', 's1', '["c1"]', 'One'), ('s2_1', 's2', '["d1"]', 'Two'), ('s2_2', 's2', '["d1"]', 'Three');
  INSERT INTO categories (category_id, source_id, category_name) VALUES ('c1', 's1', 'News'), ('d1', 's2', 'Film');
  INSERT INTO vodMovies (stream_id, source_id, name) VALUES ('s1_m', 's1', 'Movie');
  INSERT INTO vodSeries (series_id, source_id, name) VALUES ('s1_s', 's1', 'Series');
  INSERT INTO vodEpisodes (id, series_id, season_num, episode_num) VALUES ('e1', 's1_s', 1, 1);
  INSERT INTO vodCategories (category_id, source_id, name, type) VALUES ('s1_vc', 's1', 'C', 'movie');
  INSERT INTO epg_channel_overrides (stream_id, epg_channel_id, epg_source_id) VALUES
    ('s2_1', 'one.tv', 's1'), ('s2_2', 'two.tv', 's1'), ('s1_1', 'x.tv', 'global_epg_link');
`;

function fakeStorage() {
  const saved = [];
  return {
    saved,
    deleted: [],
    saveSource: vi.fn(async (record) => { saved.push(record); return { success: true }; }),
    async deleteSource(id) { this.deleted.push(id); return { success: true }; },
  };
}

afterEach(() => vi.useRealTimers());

describe('removing a source', () => {
  async function setUp() {
    const opened = await openAccess();
    opened.file.exec(LIBRARY);
    const storage = fakeStorage();
    const marked = [];
    const actions = createSourceActions({ access: opened.access, db: opened.db, storage, markSourceDeleted: (id) => marked.push(id) });
    return { ...opened, storage, marked, actions };
  }

  it('deletes its live and on-demand rows, releases the pins naming it, then the record', async () => {
    const { actions, file, storage, marked } = await setUp();
    await expect(actions.remove({ id: 's1', name: 'One' })).resolves.toEqual({ released: 2 });
    expect(marked).toEqual(['s1']);
    expect(storage.deleted).toEqual(['s1']);
    for (const table of ['channels', 'categories', 'sourcesMeta', 'vodMovies', 'vodSeries', 'vodCategories']) {
      expect(rows(file, `SELECT source_id FROM ${table}`).map((row) => row.source_id), table).not.toContain('s1');
    }
    expect(rows(file, 'SELECT id FROM vodEpisodes')).toEqual([]);
    expect(rows(file, 'SELECT stream_id, epg_source_id FROM epg_channel_overrides ORDER BY stream_id')).toEqual([
      { stream_id: 's1_1', epg_source_id: 'global_epg_link' },
      { stream_id: 's2_1', epg_source_id: null },
      { stream_id: 's2_2', epg_source_id: null },
    ]);
  });

  it('leaves the library and the record when a step fails', async () => {
    const { actions, file, storage } = await setUp();
    file.exec(`CREATE TRIGGER keep_overrides BEFORE UPDATE ON epg_channel_overrides
      BEGIN SELECT RAISE(ABORT, 'overrides are locked'); END;`);
    const before = dumpFile(file);
    const outcome = await actions.remove({ id: 's1', name: 'One' });
    expect(outcome.error).toMatch(/overrides are locked/);
    expect(dumpFile(file)).toEqual(before);
    expect(storage.deleted).toEqual([]);
  });
});

describe('saving the editor', () => {
  const xtreamForm = { ...emptyForm(), type: 'xtream', name: 'P', url: 'http://x.example.com', username: 'u', password: 'p' };

  it('syncs the saved source 100 ms after saving a swap', async () => {
    vi.useFakeTimers();
    const storage = fakeStorage();
    const synced = [];
    const actions = createSourceActions({ storage, newId: () => 'new', db: { execute: async () => ({}) } });
    const outcome = await actions.save({ ...xtreamForm, pendingSwap: true }, { syncSource: (record) => synced.push(record.id) });
    expect(outcome).toMatchObject({ ok: true, plainPasswords: false });
    vi.advanceTimersByTime(SWAP_SYNC_DELAY_MS - 1);
    expect(synced).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(synced).toEqual(['new']);
  });

  it('answers the form error before saving and the store error after', async () => {
    const storage = fakeStorage();
    const actions = createSourceActions({ storage, newId: () => 'new' });
    await expect(actions.save({ ...xtreamForm, url: 'http://192.168.1.10' })).resolves.toEqual({
      ok: false, error: { key: 'sources.errLanDisabled', url: 'http://192.168.1.10' },
    });
    expect(storage.saveSource).not.toHaveBeenCalled();
    storage.saveSource.mockResolvedValueOnce({ success: false, error: 'disk full' });
    await expect(actions.save(xtreamForm)).resolves.toEqual({ ok: false, error: { text: 'disk full' } });
  });

  it('stores an imported playlist with its rows and metadata', async () => {
    const { db, file, access } = await openAccess();
    const storage = fakeStorage();
    const actions = createSourceActions({ storage, db, access, newId: () => 'file1', now: () => Date.UTC(2024, 0, 1) });
    const content = '#EXTM3U url-tvg="http://g.example.com/e.xml"\n#EXTINF:-1 group-title="News",News One\nhttp://s.example.com/1\n';
    const outcome = await actions.save({ ...emptyForm(), name: 'My file' }, { imported: { content, fileName: 'my.m3u' } });
    expect(outcome.ok).toBe(true);
    expect(storage.saved[0].url).toBe('imported:My file');
    expect(rows(file, 'SELECT name, source_id FROM channels')).toEqual([{ name: 'News One', source_id: 'file1' }]);
    expect(rows(file, 'SELECT source_id, epg_url FROM sourcesMeta')).toEqual([{ source_id: 'file1', epg_url: 'http://g.example.com/e.xml' }]);
  });
});

describe('adding portals in bulk', () => {
  it('stops at a local portal and keeps it and the rest to add', async () => {
    const storage = fakeStorage();
    const cleared = [];
    const actions = createSourceActions({ storage, clearStalkerToken: (id) => cleared.push(id) });
    const entries = [
      { id: 'a', name: 'A', url: 'http://a.example.com/c/', mac: 'AA', backupMacs: ['BB'] },
      { id: 'b', name: 'B', url: 'http://192.168.0.5/c/', mac: 'CC', backupMacs: [] },
    ];
    const outcome = await actions.addStalkerPortals(entries);
    expect(outcome).toEqual({ added: 1, error: { key: 'sources.errLanDisabled', url: 'http://192.168.0.5/c/' }, remaining: [entries[1]] });
    expect(storage.saved).toEqual([{
      id: 'a', name: 'A', type: 'stalker', url: 'http://a.example.com/c/', mac: 'AA', enabled: true,
      auto_load_epg: true, live_tv_only: false, vod_only: false, backup_macs: ['BB'],
    }]);
    expect(cleared).toEqual(['a']);
  });
});
