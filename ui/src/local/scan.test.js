import { describe, expect, it } from 'vitest';
import { SCAN_FILES_KEY, SCAN_STATE_KEY, createLocalScanner, identifyQuery } from './scan.js';
import { localEntryId } from './paths.js';
import { entry, memoryKv, openLocalStore } from './testing/store.js';
import { HEAT_MOVIES, V3_KEY, tmdbOverFake } from './testing/tmdb.js';

const MIB = 1024 * 1024;

// The disk as the native commands and the shell's file service see it.
function fakeDisk(files = {}) {
  const disk = { files: new Map(Object.entries(files)), calls: [] };
  const under = (folder) => [...disk.files.keys()].filter((p) => p.startsWith(`${folder}/`));
  disk.add = (path, content = '') => disk.files.set(path, content);
  disk.remove = (path) => disk.files.delete(path);
  disk.removeFolder = (folder) => under(folder).forEach((p) => disk.files.delete(p));
  disk.invoke = async (cmd, args) => {
    disk.calls.push(cmd);
    if (cmd === 'check_path_exists') return under(args.path).length > 0;
    if (cmd === 'scan_local_folder') {
      const found = under(args.folder).filter((p) => /\.(mkv|mp4|avi)$/i.test(p));
      if (found.length === 0 && !under(args.folder).length) throw `folder does not exist: ${args.folder}`;
      return found.map((path) => ({ path, filename: path.split('/').pop(), size: 60 * MIB }));
    }
    throw `Command ${cmd} not found`;
  };
  disk.fs = {
    readDir: async (folder) => under(folder).filter((p) => !p.slice(folder.length + 1).includes('/'))
      .map((p) => ({ name: p.split('/').pop(), isFile: true })),
    readTextFile: async (path) => {
      if (!disk.files.has(path)) throw new Error('not found');
      return disk.files.get(path);
    },
  };
  return disk;
}

async function setUp({ files = {}, folders = [], key = V3_KEY, movies = HEAT_MOVIES, onProgress } = {}) {
  const kv = memoryKv({ 'kemra.library.local.folders.v1': JSON.stringify(folders) });
  const over = tmdbOverFake({ movies, kv });
  const { store, reopen } = await openLocalStore({ kv, now: over.clock.now });
  const disk = fakeDisk(files);
  const storage = new Map();
  const toasts = [];
  let picked = null;
  const scanner = createLocalScanner({
    store, tmdb: over.tmdb, invoke: disk.invoke, fs: disk.fs, kv, clock: over.clock, tmdbKey: () => key,
    storage: { getItem: (k) => storage.get(k) ?? null, setItem: (k, v) => storage.set(k, String(v)) },
    pickFolder: async () => picked, toast: (t, kind) => toasts.push([t, kind]), text: (k, o) => (o ? `${k}:${JSON.stringify(o)}` : k),
    onProgress: (p) => onProgress?.(p, scanner),
  });
  return { ...over, store, reopen, disk, scanner, toasts, kv, pick: (path) => { picked = path; } };
}

const later = (clock) => { clock.time += 181_000; };

describe('background sync', () => {
  it('moves a renamed file with its metadata instead of adding a new entry', async () => {
    const t = await setUp({ files: { '/films/Film.2010.mkv': '' }, folders: [{ path: '/films', type: 'movie' }] });
    t.store.addLocalEntries([entry('/films/Film.2010.mkv', { id: 'f', title: 'Film', year: 2010, tmdbId: 77, poster: 'p.jpg', metadataLocked: true })]);
    t.disk.remove('/films/Film.2010.mkv');
    t.disk.add('/films/Film (2010).mkv');
    expect(await t.scanner.syncLocalLibrary(V3_KEY)).toEqual({ added: 0, removed: 0, unavailable: 0, restored: 0 });
    expect(t.store.readLocalLibrary()).toEqual([expect.objectContaining({
      id: 'f', path: '/films/Film (2010).mkv', filename: 'Film (2010).mkv', tmdbId: 77, poster: 'p.jpg', metadataLocked: true,
    })]);
  });

  it('marks the entries of a missing folder unavailable and restores them when it returns; syncs 3 minutes apart', async () => {
    const t = await setUp({ files: { '/usb/Heat (1995).mkv': '', '/usb/Other.mkv': '' }, folders: [{ path: '/usb', type: 'movie' }] });
    expect(await t.scanner.syncLocalLibrary(V3_KEY)).toMatchObject({ added: 2, unavailable: 0 });
    expect(t.store.readLocalLibrary().find((e) => e.path === '/usb/Heat (1995).mkv')).toMatchObject({ title: 'Heat', tmdbId: 949 });
    t.disk.removeFolder('/usb');
    t.clock.time += 60_000;
    expect(await t.scanner.syncLocalLibrary(V3_KEY)).toEqual({ added: 0, removed: 0, unavailable: 0, restored: 0 });
    later(t.clock);
    expect(await t.scanner.syncLocalLibrary(V3_KEY)).toMatchObject({ added: 0, unavailable: 2, restored: 0 });
    expect(t.store.readLocalLibrary().every((e) => e.unavailable)).toBe(true);
    t.disk.add('/usb/Heat (1995).mkv');
    t.disk.add('/usb/Other.mkv');
    later(t.clock);
    expect(await t.scanner.syncLocalLibrary(V3_KEY)).toMatchObject({ added: 0, unavailable: 0, restored: 2 });
    expect(t.store.readLocalLibrary().some((e) => e.unavailable)).toBe(false);
  });

  it('a file deleted from a present folder becomes unavailable', async () => {
    const t = await setUp({ files: { '/m/A.mkv': '', '/m/B.mkv': '' }, folders: ['/m'], key: null });
    await t.scanner.syncLocalLibrary(null);
    t.disk.remove('/m/B.mkv');
    later(t.clock);
    expect(await t.scanner.syncLocalLibrary(null)).toMatchObject({ unavailable: 1 });
    expect(t.store.readLocalLibrary().find((e) => e.filename === 'B.mkv').unavailable).toBe(true);
  });

  it('keeps a case-only pair and a djb2 clash as separate entries', async () => {
    const t = await setUp({ files: { '/m/Film.mkv': '', '/m/film.mkv': '', '/m/aZ.mkv': '', '/m/b9.mkv': '' }, folders: ['/m'], key: null });
    expect(await t.scanner.syncLocalLibrary(null)).toMatchObject({ added: 4 });
    await t.store.whenWritten();
    const stored = (await t.reopen()).readLocalLibrary();
    expect(stored.map((e) => e.path).sort()).toEqual(['/m/Film.mkv', '/m/aZ.mkv', '/m/b9.mkv', '/m/film.mkv']);
    expect(new Set(stored.map((e) => e.id)).size).toBe(4);
    expect(stored.filter((e) => e.id.startsWith(localEntryId('/m/aZ.mkv')))).toHaveLength(2);
  });
});

describe('folder scans', () => {
  it('cancelled at 150 of 400 keeps 150 and resumes with the other 250', async () => {
    const files = Object.fromEntries(Array.from({ length: 400 }, (_, i) => [`/big/Clip ${String(i).padStart(3, '0')}.mkv`, '']));
    const seen = [];
    const t = await setUp({ files, onProgress: (p, scanner) => {
      seen.push(p.current);
      if (p.current === 150 && p.total === 400) scanner.cancelScan();
    } });
    t.pick('/big');
    expect(await t.scanner.addFolderWithDialog('movie')).toEqual({ added: 150, cancelled: true });
    expect(t.store.readLocalLibrary()).toHaveLength(150);
    expect(JSON.parse(t.kv.values.get(SCAN_STATE_KEY))).toMatchObject({ folderPath: '/big', current: 150, total: 400, status: 'cancelled' });
    expect(t.toasts.at(-1)).toEqual(['localScan.cancelled', 'success']);

    expect(await t.scanner.checkInterruptedScan()).toEqual({ folderPath: '/big', current: 150, total: 400 });
    seen.length = 0;
    expect(await t.scanner.resumeScan()).toEqual({ added: 250, cancelled: false });
    expect(seen[0]).toBe(151);
    expect(seen.at(-1)).toBe(400);
    expect(t.store.readLocalLibrary()).toHaveLength(400);
    expect(t.kv.values.get(SCAN_STATE_KEY)).toBe('');
    expect(t.kv.values.get(SCAN_FILES_KEY)).toBe('');
    expect(t.toasts.at(-1)).toEqual(['localScan.added:{"count":250}', 'success']);
  });

  it('an empty folder is refused and a scan state of a removed folder is dropped', async () => {
    const t = await setUp({ files: { '/e/readme.txt': '' } });
    t.pick('/e');
    expect(await t.scanner.addFolderWithDialog('movie')).toBeNull();
    expect(t.toasts).toEqual([['localScan.noFiles', 'error']]);
    expect(t.store.readScannedFolders()).toEqual([]);
    t.kv.values.set(SCAN_STATE_KEY, JSON.stringify({ folderPath: '/gone', current: 1, total: 2, status: 'cancelled' }));
    expect(await t.scanner.checkInterruptedScan()).toBeNull();
  });

  it('asks how to import NFO files and builds entries from them and the artwork beside them', async () => {
    const t = await setUp({ files: {
      '/films/Heat (1995)/Heat.mkv': '',
      '/films/Heat (1995)/Heat.nfo': '<movie><title>Heat</title><year>1995</year><uniqueid type="tmdb">949</uniqueid><plot>Crew.</plot></movie>',
      '/films/Heat (1995)/poster.JPG': '',
      '/films/Heat (1995)/Heat-fanart.jpg': '',
      '/films/Unknown/thing.mkv': '',
    } });
    t.pick('/films');
    const run = t.scanner.addFolderWithDialog('movie');
    await new Promise((resolve) => { setTimeout(resolve, 20); });
    expect(t.scanner.ui.getState().nfoPrompt).toEqual({ count: 1 });
    t.scanner.answerNfoPrompt('nfo');
    await run;
    const byName = Object.fromEntries(t.store.readLocalLibrary().map((e) => [e.filename, e]));
    expect(byName['Heat.mkv']).toMatchObject({
      title: 'Heat', year: 1995, tmdbId: 949, overview: 'Crew.', source: 'nfo', poster: '/films/Heat (1995)/poster.JPG',
      localArt: { poster: '/films/Heat (1995)/poster.JPG', backdrop: '/films/Heat (1995)/Heat-fanart.jpg' },
    });
    expect(byName['Heat.mkv']).not.toHaveProperty('needsReview');
    expect(byName['thing.mkv']).toMatchObject({ source: 'nfo', needsReview: true, title: 'thing' });
  });

  it('refreshes matched entries from their details and applies an identify pick to all episodes', async () => {
    const t = await setUp();
    t.store.addLocalEntries([entry('/m/Heat.mkv', { id: 'h', title: 'Wrong', tmdbId: 949, needsReview: true })]);
    expect(await t.scanner.refreshMetadata(t.store.readLocalLibrary())).toEqual({ refreshed: 1, cancelled: false });
    expect(t.store.readLocalLibrary()[0]).toMatchObject({ title: 'Heat', year: 1995, imdbId: 'tt0113277', runtime: 170, source: 'tmdb' });
    expect(t.store.readLocalLibrary()[0]).not.toHaveProperty('needsReview');

    const episodes = Array.from({ length: 6 }, (_, i) => entry(`/s/Show.S01E0${i + 1}.mkv`, { id: `e${i}`, type: 'movie', title: 'Show' }));
    t.store.addLocalEntries(episodes);
    await t.scanner.applyIdentifyMatch(episodes, { tmdbId: 1399, title: 'Harbour Kings', year: 2011 }, 'tv');
    const matched = t.store.readLocalLibrary().filter((e) => e.id.startsWith('e'));
    expect(matched.map((e) => [e.type, e.season, e.episode, e.metadataLocked, e.tmdbId]).sort()).toEqual(
      Array.from({ length: 6 }, (_, i) => ['show', 1, i + 1, true, 1399]),
    );
  });

  it.each([
    ['Show.S01E02.Pilot', 'Show'],
    ['S01E02 - Pilot.mkv', 'Pilot'],
    ['Ep 05 Something', 'Something'],
    ['Harbour Kings 2x03', 'Harbour Kings'],
    ['S01E01', 'S01E01'],
  ])('starts identify for %j with %j', (title, query) => {
    expect(identifyQuery({ title })).toBe(query);
  });
});
