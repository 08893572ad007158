import { describe, expect, it } from 'vitest';
import { FOLDERS_KEY, LEGACY_ENTRIES_KEY } from './store.js';
import { localEntryId } from './paths.js';
import { groupLocal, sortGroups } from './groups.js';
import { entry, memoryKv, openLocalStore, recordingShared } from './testing/store.js';

const flush = (store) => store.whenWritten();

describe('local library store', () => {
  it('keeps every flag, the local art and the nulls through a reload', async () => {
    const { store, reopen } = await openLocalStore();
    store.addLocalEntries([
      entry('/m/a.mkv', { id: 'a', needsReview: true, unavailable: true, localArt: { poster: '/m/poster.jpg' }, source: 'nfo', year: 2001 }),
      entry('/m/b.mkv', { id: 'b', metadataLocked: true, reviewSkipped: true }),
    ]);
    await flush(store);
    const again = await reopen();
    const byId = Object.fromEntries(again.readLocalLibrary().map((e) => [e.id, e]));
    expect(byId.a).toMatchObject({ needsReview: true, unavailable: true, localArt: { poster: '/m/poster.jpg' }, source: 'nfo', year: 2001 });
    expect(byId.b).toMatchObject({ metadataLocked: true, reviewSkipped: true, year: null, poster: null });
    expect(byId.b).not.toHaveProperty('source');
    expect(byId.b).not.toHaveProperty('needsReview');
    expect(byId.b).not.toHaveProperty('localArt');
  });

  it('merges a rescan by exact path; a locked entry keeps its match but takes the file facts', async () => {
    const { store } = await openLocalStore();
    store.addLocalEntries([entry('/m/Film.mkv', { id: 'f', title: 'Chosen', tmdbId: 7, metadataLocked: true, addedAt: 5 })]);
    store.addLocalEntries([entry('/m/Film.mkv', { id: 'f', title: 'Film', tmdbId: 99, resolution: '1080p', addedAt: 9 })]);
    expect(store.readLocalLibrary()).toEqual([
      expect.objectContaining({ id: 'f', title: 'Chosen', tmdbId: 7, resolution: '1080p', addedAt: 5, metadataLocked: true }),
    ]);
  });

  it('keeps files whose paths differ only in letter case apart', async () => {
    const { store, reopen } = await openLocalStore();
    const paths = ['/m/Film.mkv', '/m/film.mkv'];
    store.addLocalEntries(paths.map((path) => entry(path, { id: store.assignEntryId(path) })));
    await flush(store);
    expect((await reopen()).readLocalLibrary().map((e) => e.path).sort()).toEqual(paths);
  });

  it('gives a clashing id a suffix while the entry that had it keeps it', async () => {
    // djb2 of these two paths is the same: +1 on one unit, -33 on the next.
    const first = '/m/aZ.mkv';
    const second = '/m/b9.mkv';
    expect(localEntryId(first)).toBe(localEntryId(second));
    const { store, reopen } = await openLocalStore();
    store.addLocalEntries([entry(first, { id: store.assignEntryId(first) })]);
    const clashId = store.assignEntryId(second);
    store.persistLocalEntryIncremental(entry(second, { id: clashId }));
    store.addLocalEntries([entry(second, { id: localEntryId(second) }), entry(first, { id: localEntryId(first) })]);
    await flush(store);
    expect(clashId).toBe(`${localEntryId(first)}-2`);
    const stored = (await reopen()).readLocalLibrary().map((e) => [e.path, e.id]).sort();
    expect(stored).toEqual([[first, localEntryId(first)], [second, `${localEntryId(first)}-2`]]);
    expect(store.assignEntryId(second)).toBe(clashId);
  });

  it('undoes removals and updates, keeping only the twenty latest records', async () => {
    const { store } = await openLocalStore();
    const list = Array.from({ length: 21 }, (_, i) => entry(`/m/${i}.mkv`, { id: `e${i}`, addedAt: i }));
    store.addLocalEntries(list);
    list.forEach((e) => store.removeLocalEntry(e.id));
    let undone = 0;
    while (store.undoLocalChange()) undone += 1;
    expect(undone).toBe(20);
    expect(store.readLocalLibrary().map((e) => e.id)).not.toContain('e0');
    expect(store.readLocalLibrary()).toHaveLength(20);

    store.updateLocalEntries(['e5'], { title: 'New', needsReview: false });
    expect(store.readLocalLibrary().find((e) => e.id === 'e5').title).toBe('New');
    expect(store.undoLocalChange()).toBe(true);
    expect(store.readLocalLibrary().find((e) => e.id === 'e5').title).toBe('5.mkv');
    store.updateLocalEntries(['e5'], { title: 'Quiet' }, { noUndo: true });
    expect(store.hasUndo()).toBe(false);
  });

  it('removing entries cleans favourites and playlists of what is gone, with letter case', async () => {
    const shared = recordingShared({
      favorites: [{ id: 'local_m1', type: 'movie' }, { id: 'local_show', type: 'series' }],
      playlists: [{ id: 'p', items: [{ id: 'i1', directUrl: '/m/Movie.mkv' }, { id: 'i2', directUrl: '/m/movie.mkv' },
        { id: 'i3', seriesId: 'local_show' }, { id: 'i4', mediaId: 'local_m1' }] }],
    });
    const { store } = await openLocalStore({ shared });
    store.addLocalEntries([
      entry('/m/Movie.mkv', { id: 'm1' }),
      entry('/s/e1.mkv', { id: 's1', type: 'show', title: 'Show', season: 1, episode: 1 }),
      entry('/s/e2.mkv', { id: 's2', type: 'show', title: 'Show', season: 1, episode: 2 }),
    ]);
    store.removeLocalEntries(['s1']);
    expect(shared.state.favorites).toContainEqual({ id: 'local_show', type: 'series' });
    store.removeLocalEntries(['s2', 'm1']);
    expect(shared.state.favorites).toEqual([]);
    expect(shared.state.playlists[0].items.map((i) => i.id)).toEqual(['i2']);
  });

  it('keeps the folder list: legacy strings, type upgrades, removal with entries and relocation', async () => {
    const kv = memoryKv({ [FOLDERS_KEY]: JSON.stringify(['/old', { path: '/media/Films', type: 'odd' }, { nope: 1 }]) });
    const { store } = await openLocalStore({ kv });
    expect(store.readScannedFolders()).toEqual([{ path: '/old', type: 'mixed' }, { path: '/media/Films', type: 'mixed' }]);
    store.addScannedFolder(' \\media\\Films\\ ', 'movie');
    store.addScannedFolder('/media/Films', 'mixed');
    store.addScannedFolder('/media/Films', 'show');
    store.addScannedFolder('/media/films', 'show');
    store.addScannedFolder('   ');
    expect(store.readScannedFolders()).toEqual([
      { path: '/old', type: 'mixed' }, { path: '/media/Films', type: 'movie' }, { path: '/media/films', type: 'show' },
    ]);
    store.addLocalEntries([entry('/old/a.mkv', { id: 'a', unavailable: true }), entry('/older/b.mkv', { id: 'b' }),
      entry('/media/Films/c.mkv', { id: 'c' })]);
    store.relocateScannedFolder('/old', 'D:\\new');
    expect(store.readLocalLibrary().find((e) => e.id === 'a')).toMatchObject({ path: 'D:\\new\\a.mkv' });
    expect(store.readLocalLibrary().find((e) => e.id === 'a')).not.toHaveProperty('unavailable');
    expect(store.readLocalLibrary().find((e) => e.id === 'b').path).toBe('/older/b.mkv');
    store.removeScannedFolder('/media/Films');
    expect(store.readLocalLibrary().map((e) => e.id).sort()).toEqual(['a', 'b']);
    expect(store.hasUndo()).toBe(false);
    expect(JSON.parse(kv.values.get(FOLDERS_KEY)).map((f) => f.path)).toEqual(['D:\\new', '/media/films']);
  });

  it('moves the legacy entry list into the table once', async () => {
    const kv = memoryKv({ [LEGACY_ENTRIES_KEY]: JSON.stringify([entry('/m/a.mkv', { id: 'a' }), { bad: true }]) });
    const { store, reopen } = await openLocalStore({ kv });
    expect(store.readLocalLibrary().map((e) => e.id)).toEqual(['a']);
    await flush(store);
    expect(kv.values.has(LEGACY_ENTRIES_KEY)).toBe(false);
    expect((await reopen()).readLocalLibrary().map((e) => e.id)).toEqual(['a']);
  });

  it('marks availability only where it changes', async () => {
    const { store } = await openLocalStore();
    store.addLocalEntries([entry('/m/a.mkv', { id: 'a' }), entry('/m/b.mkv', { id: 'b', unavailable: true })]);
    let calls = 0;
    store.subscribe(() => { calls += 1; });
    store.markEntriesAvailability(['a'], ['b']);
    store.markEntriesAvailability(['a'], ['b']);
    expect(calls).toBe(1);
    expect(store.readLocalLibrary().map((e) => [e.id, Boolean(e.unavailable)])).toEqual([['a', true], ['b', false]]);
  });
});

describe('grouping', () => {
  const show = (id, fields) => entry(`/s/${id}.mkv`, { id, type: 'show', title: 'Show', ...fields });
  it('groups episodes under their show at the place of the first, ordered, with a poster head', () => {
    const groups = groupLocal([
      show('e3', { season: 2, episode: 1, poster: 'p.jpg' }), entry('/m/x.mkv', { id: 'x' }), show('e1', { season: 1, episode: 2 }),
      show('e0', { season: null, episode: null }), show('o', { title: 'Other', imdbId: 'TT1' }),
    ]);
    expect(groups.map((g) => g.kind)).toEqual(['show', 'movie', 'show']);
    expect(groups[0].episodes.map((e) => e.id)).toEqual(['e0', 'e1', 'e3']);
    expect(groups[0].head.id).toBe('e3');
    expect(groups[2].key).toBe('tt1');
  });

  it('sorts by name, rating, year or added time', () => {
    const groups = groupLocal([entry('/a', { id: 'b', title: 'B', rating: 5, year: 1990, addedAt: 1 }),
      entry('/b', { id: 'a', title: 'A', year: 2000, addedAt: 2 })]);
    const ids = (key, dir) => sortGroups(groups, key, dir).map((g) => g.entry.id);
    expect(ids('name', 'asc')).toEqual(['a', 'b']);
    expect(ids('rating', 'desc')).toEqual(['b', 'a']);
    expect(ids('year', 'asc')).toEqual(['b', 'a']);
    expect(ids('added', 'desc')).toEqual(['a', 'b']);
  });
});
