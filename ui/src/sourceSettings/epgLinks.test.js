import { describe, expect, it } from 'vitest';
import i18n from '../i18n/index.js';
import { openLibrary } from '../test/libraryHarness.js';
import { SqlJsFile } from '../test/sqljsDatabase.js';
import { createEpgStore } from '../epg/epgStore.js';
import { cleanupGlobalEpgCache } from '../sync/epgImport.js';
import { applyLinkForm, createEpgLinkActions, lastRunText, linkForm, moveLink, orderedLinks, validateLinkForm } from './epgLinks.js';

const names = (links) => links.map((link) => [link.name, link.display_order]);

describe('the order of the links', () => {
  // B has no display_order, so it sorts last.
  const stored = [{ id: '1', name: 'A', display_order: 4 }, { id: '2', name: 'B' }, { id: '3', name: 'C', display_order: 9 }];

  it.each([
    ['the last one up swaps it with the one above', 2, 1, [['A', 0], ['B', 1], ['C', 2]]],
    ['the first one down', 0, 1, [['C', 0], ['A', 1], ['B', 2]]],
    ['a drag from the top to the bottom', 0, 2, [['C', 0], ['B', 1], ['A', 2]]],
  ])('moving %s renumbers every link 0..n-1', (_name, from, to, expected) => {
    const ordered = orderedLinks(stored);
    expect(names(ordered)).toEqual([['A', 4], ['C', 9], ['B', undefined]]);
    expect(names(moveLink(ordered, from, to))).toEqual(expected);
  });

  it.each([[1, 1], [0, -1], [2, 3]])('a move from %i to %i goes nowhere', (from, to) => {
    expect(moveLink(orderedLinks(stored), from, to)).toBeNull();
  });
});

describe('saving the dialog', () => {
  const synced = {
    id: 'L1', name: 'Shared', url: 'http://guide.test/a.xml', sourceIds: ['s1', 's2'], saveEntireEpg: false, display_order: 3,
    lastSynced: 500,
    lastSyncResult: { timestamp: 500, perSource: { s1: 0, s2: 0 }, perSourceSyncedAt: { s1: 500, s2: 500 }, matchedStreamIds: ['s1_1'] },
  };
  const edit = (change) => applyLinkForm({ ...linkForm(synced), ...change }, synced, () => 'new');

  it.each([
    ['a new name keeps the due state', { name: ' Renamed ' }, { s1: 500, s2: 500 }, []],
    ['the same sources in another order keep it', { sourceIds: ['s2', 's1'] }, { s1: 500, s2: 500 }, []],
    ['caching the whole guide keeps it', { saveEntireEpg: true }, { s1: 500, s2: 500 }, []],
    ['a new URL makes it due for every source', { url: 'http://guide.test/b.xml' }, {}, []],
    ['another source makes it due', { sourceIds: ['s1', 's2', 's3'] }, {}, []],
    ['a source taken off makes it due and is named', { sourceIds: ['s2'] }, {}, ['s1']],
  ])('%s', (_name, change, syncedAt, removed) => {
    const { link, removedSourceIds } = edit(change);
    expect(link.lastSyncResult.perSourceSyncedAt).toEqual(syncedAt);
    expect(link.lastSyncResult.matchedStreamIds).toEqual(['s1_1']);
    expect([link.id, link.lastSynced, link.display_order]).toEqual(['L1', 500, 3]);
    expect(removedSourceIds).toEqual(removed);
  });

  it('a link that never ran stays without a run record; a new link gets a fresh id and no order', () => {
    const { link } = applyLinkForm({ ...linkForm({ ...synced, lastSyncResult: undefined }), url: 'http://x.test' }, { ...synced, lastSyncResult: undefined }, () => 'new');
    expect(link.lastSyncResult).toBeUndefined();
    const added = applyLinkForm({ name: ' N ', url: ' http://g.test ', sourceIds: ['s1'], saveEntireEpg: true }, null, () => 'fresh');
    expect(added.link).toEqual({ id: 'fresh', name: 'N', url: 'http://g.test', sourceIds: ['s1'], saveEntireEpg: true });
  });

  it.each([
    [{ name: ' ', url: '', sourceIds: [] }, 'Name is required'],
    [{ name: 'N', url: ' ', sourceIds: [] }, 'EPG URL is required'],
    [{ name: 'N', url: 'http://g.test', sourceIds: [] }, 'Select at least one source'],
    [{ name: 'N', url: 'http://g.test', sourceIds: ['s1'] }, null],
  ])('checks %j', (form, text) => {
    const key = validateLinkForm(form);
    expect(key && i18n.t(key, { ns: 'settings' })).toBe(text);
  });
});

describe('the age of the last run', () => {
  const now = Date.UTC(2024, 4, 10, 12);
  it.each([
    [undefined, 'Never synced'],
    [now - 59_000, 'Just now'],
    [now - 59 * 60_000, '59 minutes ago'],
    [now - 23 * 3_600_000, '23 hours ago'],
    [now - 9 * 86_400_000, '9 days ago'],
  ])('%s', (at, text) => {
    expect(lastRunText(i18n.t.bind(i18n), at, now)).toBe(text);
  });
});

describe('removing links and sources from links', () => {
  const FEED = 'global_epg_L1';

  async function fixture() {
    const { db, file } = await openLibrary();
    file.exec(`
      INSERT INTO channels (stream_id, source_id, name) VALUES ('s1_1', 's1', 'One'), ('s2_1', 's2', 'Two'), ('s2_2', 's2', 'Three');
      INSERT INTO epg_channel_overrides (stream_id, epg_source_id) VALUES ('s1_1', '${FEED}'), ('s2_1', '${FEED}'), ('s2_2', 's1');
    `);
    const cache = await SqlJsFile.create(`
      CREATE TABLE epg_channels (id TEXT PRIMARY KEY, display_name TEXT, icon_url TEXT);
      CREATE TABLE programs (id TEXT PRIMARY KEY, stream_id TEXT, title TEXT, subtitle TEXT, description TEXT, start TEXT, end TEXT);
      INSERT INTO epg_channels VALUES ('one.tv', 'One', NULL);
    `);
    const opened = [];
    let links = [
      { id: 'L1', name: 'Shared', url: 'http://g.test', sourceIds: ['s1', 's2'], display_order: 0 },
      { id: 'L2', name: 'Other', url: 'http://h.test', sourceIds: ['s1'], display_order: 1 },
    ];
    const pins = createEpgStore({ db });
    const actions = createEpgLinkActions({
      links: () => links,
      saveLinks: async (next) => { links = next; },
      cleanupCache: (id) => cleanupGlobalEpgCache({ openDatabase: async (path) => { opened.push(path); return cache.connect(); } }, id),
      releasePins: (feed, sourceIds) => pins.releaseFeedPinsOfFeed(feed, sourceIds),
    });
    const pinned = () => file.run('SELECT stream_id, epg_source_id FROM epg_channel_overrides WHERE epg_source_id IS NOT NULL ORDER BY stream_id')
      .map((row) => `${row.stream_id}>${row.epg_source_id}`);
    return { actions, cache, opened, pinned, links: () => links };
  }

  it('a deleted link leaves the list, its cache file is emptied and every pin to it is released', async () => {
    const fx = await fixture();
    expect(await fx.actions.remove(fx.links()[0])).toEqual({ released: 2 });
    expect(fx.links().map((link) => link.id)).toEqual(['L2']);
    expect(fx.opened).toEqual(['sqlite:epg_cache_L1.db']);
    expect(fx.cache.run("SELECT name FROM sqlite_master WHERE type = 'table'")).toEqual([]);
    expect(fx.pinned()).toEqual(['s2_2>s1']);
  });

  it('a source taken off a link releases only its own channels\' pins to that link', async () => {
    const fx = await fixture();
    const [link] = fx.links();
    const outcome = await fx.actions.save({ ...linkForm(link), sourceIds: ['s1'] }, link);
    expect(outcome.released).toBe(1);
    expect(fx.links()[0].sourceIds).toEqual(['s1']);
    expect(fx.pinned()).toEqual([`s1_1>${FEED}`, 's2_2>s1']);
    expect(fx.opened).toEqual([]);
  });
});
