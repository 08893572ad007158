// Turning the video files under the user's folders into local entries: the
// background sync, adding and rescanning a folder, the scan queue with its
// twelve workers (pause, cancel, resume), and the entry builders from TMDB
// and from NFO files with the artwork beside them.
import { create } from 'zustand';
import { readNfo } from './nfo.js';
import { baseName, isUnderFolder, normalizePath, parentOf } from './paths.js';
import { extractEpisodeNumber, parseFilename, parseForFolder, stripVideoExtension } from './parse.js';
import { isCancellation, isTmdbMismatch, realClock } from './tmdb.js';

export const LAST_SYNC_KEY = 'kemra.local.last_sync_time';
export const SCAN_STATE_KEY = 'kemra.library.local.scanState.v1';
export const SCAN_FILES_KEY = 'kemra.library.local.scanFiles.v1';
export const SYNC_MIN_INTERVAL_MS = 180_000;
export const SCAN_WORKERS = 12;
const PAUSE_CHECK_MS = 150;
const STATE_SAVE_FILES = 100;
const STATE_SAVE_MS = 2_000;
const PROGRESS_MS = 500;

const ZERO = Object.freeze({ added: 0, removed: 0, unavailable: 0, restored: 0 });

/** What the screen shows of the scans: phase, progress, the NFO question and the interrupted scan. */
export const createScanUi = () => create(() => ({
  phase: 'idle', current: 0, total: 0, rate: null, remainingSec: null, paused: false, nfoPrompt: null, interrupted: null,
}));

function cancelledError() {
  return Object.assign(new Error('Cancelled'), { name: 'AbortError' });
}

/** The lower-cased title without a leading article, runs of non-word characters as one space. */
export function comparableTitle(title) {
  return String(title ?? '').toLowerCase().replace(/^(?:the|a|an) /, '').replace(/[\W_]+/g, ' ').trim();
}

function readJson(text) {
  if (typeof text !== 'string' || text === '') return null;
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}

export function readScanState(text) {
  const value = readJson(text);
  if (!value || typeof value.folderPath !== 'string') return null;
  const status = ['scanning', 'cancelled', 'completed'].includes(value.status) ? value.status : 'scanning';
  return { folderPath: value.folderPath, current: Number(value.current) || 0, total: Number(value.total) || 0, status,
    updatedAt: Number(value.updatedAt) || 0 };
}

const separatorOf = (folder) => (String(folder).includes('\\') && !String(folder).includes('/') ? '\\' : '/');
const joinPath = (folder, name) => {
  const sep = separatorOf(folder);
  return /[\\/]$/.test(folder) ? `${folder}${name}` : `${folder}${sep}${name}`;
};
// The folder of a path as it was given (separators kept).
const dirOf = (path) => {
  const text = String(path);
  const cut = Math.max(text.lastIndexOf('/'), text.lastIndexOf('\\'));
  return cut < 0 ? '' : text.slice(0, cut);
};

/**
 * deps: `store` (the local library), `tmdb` (createLocalTmdb), `invoke`
 * (native commands), `fs` ({readDir, readTextFile}), `pickFolder(title)`,
 * `storage` (local storage), `kv` ({read, write}), `tmdbKey()`, `toast(text,
 * kind)`, `text(key, options)` (the page's texts), `clock` ({now, sleep}),
 * `ui` (a createScanUi store), `warmPosters()` (after a scan or refresh
 * ends), `onProgress(progress)` (tests).
 */
export function createLocalScanner({
  store, tmdb, invoke, fs, pickFolder = async () => null, storage = null, kv, tmdbKey = () => null, toast = () => {},
  text = (key) => key, clock = realClock, ui = createScanUi(), warmPosters = () => {}, onProgress = () => {},
}) {
  let syncing = false;
  let paused = false;
  let current = null; // the running scan's abort controller
  const queue = [];
  let queueRunning = false;
  let nfoAnswer = null;
  const dirCache = new Map();

  // Directory listings, once per folder per scan -------------------------

  async function listing(folder) {
    const key = normalizePath(folder);
    if (!dirCache.has(key)) {
      dirCache.set(key, Promise.resolve().then(() => fs.readDir(folder)).then((items) => {
        const names = new Map();
        for (const item of items ?? []) if (item.isFile) names.set(String(item.name).toLowerCase(), item.name);
        return names;
      }, () => new Map()));
    }
    return dirCache.get(key);
  }

  async function findIn(folder, candidates) {
    if (!folder) return null;
    const names = await listing(folder);
    for (const candidate of candidates) {
      const found = names.get(candidate.toLowerCase());
      if (found) return joinPath(folder, found);
    }
    return null;
  }

  function fileNfo(file) {
    const stem = stripVideoExtension(file.filename || baseName(file.path));
    return findIn(dirOf(file.path), [`${stem}.nfo`, 'movie.nfo', 'tvshow.nfo']);
  }

  async function countFilesWithNfo(paths) {
    let count = 0;
    for (const path of paths) if (await fileNfo({ path, filename: baseName(path) })) count += 1;
    return count;
  }

  async function readNfoAt(path) {
    if (!path) return null;
    try {
      return readNfo(await fs.readTextFile(path));
    } catch {
      return null;
    }
  }

  // Entry builders -------------------------------------------------------

  function fallbackEntry(file) {
    const parsed = parseFilename(file.filename);
    return {
      id: store.assignEntryId(file.path), path: file.path, filename: file.filename, title: parsed.title, year: parsed.year,
      type: parsed.type, resolution: parsed.resolution, addedAt: clock.now(), needsReview: true,
    };
  }

  async function search(key, title, year, type, parse, signal) {
    try {
      return await tmdb.searchTmdbCached(key, title, year, type, parse, signal);
    } catch (error) {
      if (isCancellation(error)) throw error;
      return {};
    }
  }

  async function buildEntryFromTmdb(file, parse, key, signal) {
    const match = key ? await search(key, parse.title, parse.year, parse.type, parse, signal) : {};
    const accepted = Boolean(match.tmdbId) && !isTmdbMismatch(parse, match);
    const entry = {
      id: store.assignEntryId(file.path),
      path: file.path,
      filename: file.filename,
      title: accepted && match.matchedTitle ? match.matchedTitle.trim() : parse.title,
      year: accepted ? (match.matchedYear ?? null) : (parse.year ?? null),
      type: parse.type,
      resolution: parse.resolution ?? null,
      season: parse.season ?? null,
      episode: parse.episode ?? null,
      rating: match.rating ?? null,
      runtime: match.runtime ?? null,
      poster: match.poster ?? null,
      backdrop: match.backdrop ?? null,
      overview: match.overview ?? null,
      tmdbId: match.tmdbId ?? null,
      imdbId: match.imdbId ?? null,
      addedAt: clock.now(),
      source: 'tmdb',
    };
    if (key && !accepted) entry.needsReview = true;
    return entry;
  }

  const MOVIE_ART = (stem) => ({
    poster: [`${stem}-poster.jpg`, `${stem}-poster.png`, 'poster.jpg', 'poster.png', 'folder.jpg', 'cover.jpg'],
    backdrop: [`${stem}-fanart.jpg`, `${stem}-fanart.png`, 'fanart.jpg', 'fanart.png', 'backdrop.jpg', 'backdrop.png'],
    logo: [`${stem}-clearlogo.png`, `${stem}-logo.png`, 'clearlogo.png', 'logo.png'],
  });
  const SHOW_ART = (season) => {
    const two = season == null ? null : String(season).padStart(2, '0');
    return {
      poster: ['poster.jpg', 'poster.png', 'folder.jpg', 'cover.jpg', ...(two ? [`season${two}-poster.jpg`, `season${two}-poster.png`] : [])],
      backdrop: ['fanart.jpg', 'fanart.png', 'backdrop.jpg', 'backdrop.png'],
      logo: ['clearlogo.png', 'logo.png'],
    };
  };

  async function localArtwork(folders, candidates) {
    for (const folder of folders) {
      const found = {};
      for (const kind of ['poster', 'backdrop', 'logo']) {
        const path = await findIn(folder, candidates[kind]);
        if (path) found[kind] = path;
      }
      if (Object.keys(found).length > 0) return found;
    }
    return {};
  }

  async function buildEntryFromNfo(file, parse, key, signal) {
    const folder = dirOf(file.path);
    const isShow = parse.type === 'show';
    const own = await readNfoAt(await fileNfo(file));
    const show = isShow ? await readNfoAt((await findIn(folder, ['tvshow.nfo'])) ?? (await findIn(dirOf(folder), ['tvshow.nfo']))) : null;
    const meta = (isShow ? show : own) ?? {};
    const stem = stripVideoExtension(file.filename || baseName(file.path));
    const art = await localArtwork(isShow ? [folder, dirOf(folder)] : [folder], isShow ? SHOW_ART(parse.season) : MOVIE_ART(stem));
    const nfoTitle = isShow ? (show?.title ?? own?.showTitle) : own?.title;
    const entry = {
      id: store.assignEntryId(file.path),
      path: file.path,
      filename: file.filename,
      title: String(nfoTitle ?? parse.title).trim(),
      year: meta.year ?? parse.year ?? null,
      type: parse.type,
      resolution: parse.resolution ?? null,
      season: parse.season ?? null,
      episode: parse.episode ?? null,
      rating: meta.rating ?? null,
      runtime: meta.runtime ?? null,
      poster: art.poster ?? meta.poster ?? null,
      backdrop: art.backdrop ?? meta.backdrop ?? null,
      logo: art.logo ?? meta.logo ?? null,
      overview: meta.plot ?? null,
      tmdbId: meta.tmdbId ?? null,
      imdbId: meta.imdbId ?? null,
      addedAt: clock.now(),
      source: 'nfo',
    };
    if (Object.keys(art).length > 0) entry.localArt = art;
    if (key && entry.tmdbId == null) {
      const match = await search(key, entry.title, entry.year, entry.type, null, signal);
      if (match.tmdbId) {
        entry.tmdbId = match.tmdbId;
        entry.imdbId ??= match.imdbId ?? null;
        entry.overview ??= match.overview ?? null;
        entry.rating ??= match.rating ?? null;
        entry.runtime ??= match.runtime ?? null;
        if (!art.poster && match.poster) entry.poster = match.poster;
        if (!art.backdrop && match.backdrop) entry.backdrop = match.backdrop;
        if (!nfoTitle && match.matchedTitle) entry.title = match.matchedTitle.trim();
      }
    }
    if (entry.tmdbId == null && entry.imdbId == null && !art.poster) entry.needsReview = true;
    return entry;
  }

  // Background sync ------------------------------------------------------

  async function scanFolder(path) {
    return invoke('scan_local_folder', { folder: path });
  }

  function lastSync() {
    try {
      return Number(storage?.getItem(LAST_SYNC_KEY)) || 0;
    } catch {
      return 0;
    }
  }

  async function syncLocalLibrary(key) {
    if (syncing) return { ...ZERO };
    if (clock.now() - lastSync() < SYNC_MIN_INTERVAL_MS) return { ...ZERO };
    await store.ensureLocalLibraryLoaded();
    const folders = store.readScannedFolders();
    if (folders.length === 0) return { ...ZERO };
    syncing = true;
    try {
      storage?.setItem(LAST_SYNC_KEY, String(clock.now()));
    } catch {
      // the next sync may come sooner
    }
    try {
      return await runSync(folders, key);
    } finally {
      syncing = false;
    }
  }

  async function runSync(folders, key) {
    const missing = [];
    const scanned = [];
    const collected = [];
    for (const folder of folders) {
      let exists = true;
      try {
        exists = (await invoke('check_path_exists', { path: folder.path })) !== false;
      } catch {
        exists = true;
      }
      if (!exists) {
        missing.push(folder);
        continue;
      }
      try {
        const files = await scanFolder(folder.path);
        if (Array.isArray(files)) {
          scanned.push(folder);
          for (const file of files) collected.push({ file, folder });
        }
      } catch {
        // a folder that cannot be scanned is left as it is
      }
    }
    const entries = store.readLocalLibrary();
    const found = new Set(collected.map(({ file }) => normalizePath(file.path)));
    const known = new Set(entries.map((e) => normalizePath(e.path)));
    const candidates = entries.filter((e) => missing.some((f) => isUnderFolder(e.path, f.path)));
    const lost = entries.filter((e) => scanned.some((f) => isUnderFolder(e.path, f.path)) && !found.has(normalizePath(e.path)));
    let fresh = collected.filter(({ file }) => !known.has(normalizePath(file.path)));

    const taken = new Set();
    const moved = new Set();
    for (const entry of lost) {
      const dir = parentOf(entry.path);
      const candidate = fresh.find(({ file }) => {
        if (taken.has(file.path) || parentOf(file.path) !== dir) return false;
        const parsed = parseFilename(file.filename);
        if (entry.type === 'show' && entry.season != null && entry.episode != null) {
          return parsed.season === entry.season && parsed.episode === entry.episode;
        }
        if (entry.type !== 'show' && parsed.title) {
          const title = comparableTitle(parsed.title);
          if (title !== comparableTitle(entry.title) && title !== comparableTitle(parseFilename(entry.filename).title)) return false;
          if (parsed.year != null && entry.year != null && parsed.year !== entry.year) return false;
        }
        return true;
      });
      if (candidate) {
        taken.add(candidate.file.path);
        moved.add(entry.id);
        store.updateLocalEntryPath(entry.id, candidate.file.path, candidate.file.filename);
      }
    }
    fresh = fresh.filter(({ file }) => !taken.has(file.path));

    const added = [];
    for (const { file, folder } of fresh) {
      try {
        const parse = parseForFolder(file, folder.type, folder.path);
        added.push(await buildEntryFromTmdb(file, parse, key ?? null, undefined));
      } catch {
        added.push(fallbackEntry(file));
      }
    }
    if (added.length > 0) store.addLocalEntries(added);

    const unavailable = [...candidates, ...lost.filter((e) => !moved.has(e.id))].map((e) => e.id);
    const restored = store.readLocalLibrary().filter((e) => e.unavailable && found.has(normalizePath(e.path))).map((e) => e.id);
    store.markEntriesAvailability(unavailable, restored);
    return { added: added.length, removed: 0, unavailable: unavailable.length, restored: restored.length };
  }

  // The scan queue -------------------------------------------------------

  function enqueue(run) {
    return new Promise((resolve) => {
      queue.push({ run, cancelled: false, settle: resolve });
      if (!queueRunning) drain();
    });
  }

  async function drain() {
    queueRunning = true;
    while (queue.length > 0) {
      const job = queue.shift();
      if (job.cancelled) {
        job.settle(null);
        continue;
      }
      try {
        job.settle(await job.run());
      } catch {
        job.settle(null);
      }
    }
    queueRunning = false;
  }

  function saveScanState(state) {
    Promise.resolve(kv.write(SCAN_STATE_KEY, JSON.stringify({ ...state, updatedAt: clock.now() }))).catch(() => {});
  }
  function clearScanState() {
    Promise.resolve(kv.write(SCAN_STATE_KEY, '')).catch(() => {});
    Promise.resolve(kv.write(SCAN_FILES_KEY, '')).catch(() => {});
  }

  /**
   * Runs `work(item, signal)` over `items` with twelve workers sharing one
   * index; answers the results in item order and whether it was cancelled.
   */
  async function runWorkers(items, base, total, work, onDone = () => {}) {
    const control = new AbortController();
    current = control;
    paused = false;
    const results = new Array(items.length);
    let next = 0;
    let done = base;
    const started = clock.now();
    let shownAt = -Infinity;
    const show = (force = false) => {
      const now = clock.now();
      if (!force && now - shownAt < PROGRESS_MS) return;
      shownAt = now;
      const elapsed = (now - started) / 1000;
      const rate = elapsed > 1 ? (done - base) / elapsed : null;
      ui.setState({ phase: 'scanning', current: done, total, rate, remainingSec: rate ? (total - done) / rate : null, paused });
    };
    show(true);
    async function worker() {
      for (;;) {
        if (control.signal.aborted) return;
        while (paused && !control.signal.aborted) await clock.sleep(PAUSE_CHECK_MS).catch(() => {});
        if (control.signal.aborted) return;
        const index = next;
        next += 1;
        if (index >= items.length) return;
        try {
          const result = await work(items[index], control.signal);
          if (control.signal.aborted) return;
          results[index] = result;
        } catch (error) {
          if (isCancellation(error) || control.signal.aborted) return;
          results[index] = { failed: error };
        }
        done += 1;
        onDone(done, results[index], index);
        show();
        onProgress({ current: done, total });
      }
    }
    await Promise.all(Array.from({ length: Math.min(SCAN_WORKERS, items.length) }, worker));
    if (current === control) current = null;
    return { results, cancelled: control.signal.aborted, done };
  }

  async function scanRun({ files, folder, mode, base = 0 }) {
    await store.ensureLocalLibraryLoaded();
    const key = tmdbKey();
    const total = base + files.length;
    saveScanState({ folderPath: folder.path, current: base, total, status: 'scanning' });
    Promise.resolve(kv.write(SCAN_FILES_KEY, JSON.stringify(files.map((f) => f.path)))).catch(() => {});
    const builder = mode === 'nfo' ? buildEntryFromNfo : buildEntryFromTmdb;
    let savedAt = clock.now();
    let savedCount = base;
    const { results, cancelled, done } = await runWorkers(files, base, total, async (file, signal) => {
      const parse = parseForFolder(file, folder.type, folder.path);
      try {
        return await builder(file, parse, key, signal);
      } catch (error) {
        if (isCancellation(error) || signal.aborted) throw cancelledError();
        return fallbackEntry(file);
      }
    }, (count, entry) => {
      if (entry && !entry.failed) store.persistLocalEntryIncremental(entry);
      if (count - savedCount >= STATE_SAVE_FILES || clock.now() - savedAt >= STATE_SAVE_MS) {
        savedCount = count;
        savedAt = clock.now();
        saveScanState({ folderPath: folder.path, current: count, total, status: 'scanning' });
      }
    });
    const entries = results.filter((r) => r && !r.failed);
    store.addLocalEntries(entries);
    if (cancelled) {
      saveScanState({ folderPath: folder.path, current: done, total, status: 'cancelled' });
      ui.setState({ phase: 'cancelled', interrupted: { folderPath: folder.path, current: done, total } });
      toast(text('localScan.cancelled'), 'success');
    } else {
      clearScanState();
      ui.setState({ phase: 'done', interrupted: null });
      toast(text('localScan.added', { count: entries.length }), 'success');
    }
    warmPosters();
    return { added: entries.length, cancelled };
  }

  async function askNfoMode(count) {
    ui.setState({ phase: 'choosing', nfoPrompt: { count } });
    const mode = await new Promise((resolve) => {
      nfoAnswer = resolve;
    });
    ui.setState({ nfoPrompt: null });
    return mode;
  }

  const FOLDER_TITLES = { show: 'localScan.pickShows', movie: 'localScan.pickMovies' };

  async function addFolderWithDialog(type = 'mixed') {
    const path = await pickFolder(text(FOLDER_TITLES[type] ?? 'localScan.pickMixed'));
    if (!path) return null;
    try {
      ui.setState({ phase: 'walking' });
      dirCache.clear();
      await store.ensureLocalLibraryLoaded();
      const files = await scanFolder(path);
      if (!Array.isArray(files) || files.length === 0) {
        ui.setState({ phase: 'idle' });
        toast(text('localScan.noFiles'), 'error');
        return null;
      }
      store.addScannedFolder(path, type);
      const nfoCount = await countFilesWithNfo(files.map((f) => f.path));
      const mode = nfoCount > 0 ? await askNfoMode(nfoCount) : 'tmdb';
      if (!mode) {
        ui.setState({ phase: 'idle' });
        return null;
      }
      return await enqueue(() => scanRun({ files, folder: { path, type }, mode }));
    } catch (error) {
      ui.setState({ phase: 'idle' });
      toast(typeof error === 'string' ? error : error?.message || text('localScan.addFailed'), 'error');
      return null;
    }
  }

  async function rescanFolder(path) {
    try {
      dirCache.clear();
      await store.ensureLocalLibraryLoaded();
      const files = await scanFolder(path);
      if (!Array.isArray(files) || files.length === 0) {
        toast(text('localScan.noFiles'), 'error');
        return null;
      }
      const type = store.findScannedFolder(path)?.type ?? 'mixed';
      store.addScannedFolder(path, type);
      return await enqueue(() => scanRun({ files, folder: { path, type }, mode: 'tmdb' }));
    } catch (error) {
      toast(typeof error === 'string' ? error : error?.message || text('localScan.rescanFailed'), 'error');
      return null;
    }
  }

  /** The saved scan state when it can be resumed; a finished one or one of a removed folder is dropped. */
  async function checkInterruptedScan() {
    await store.ensureLocalLibraryLoaded();
    const state = readScanState(await kv.read(SCAN_STATE_KEY));
    if (!state) return null;
    if (state.status === 'completed' || !store.findScannedFolder(state.folderPath)) {
      clearScanState();
      return null;
    }
    const interrupted = { folderPath: state.folderPath, current: state.current, total: state.total };
    ui.setState({ interrupted });
    return interrupted;
  }

  async function resumeScan() {
    dirCache.clear();
    await store.ensureLocalLibraryLoaded();
    const state = readScanState(await kv.read(SCAN_STATE_KEY));
    if (!state) return null;
    const inLibrary = new Set(store.readLocalLibrary().map((e) => e.path));
    const list = readJson(await kv.read(SCAN_FILES_KEY));
    let remaining;
    let total;
    if (Array.isArray(list)) {
      const paths = list.filter((p) => typeof p === 'string');
      remaining = paths.filter((p) => !inLibrary.has(p)).map((p) => ({ path: p, filename: baseName(p), size: 0 }));
      total = state.total || paths.length;
    } else {
      const files = await scanFolder(state.folderPath);
      remaining = (Array.isArray(files) ? files : []).filter((f) => !inLibrary.has(f.path));
      total = Array.isArray(files) ? files.length : 0;
    }
    ui.setState({ interrupted: null });
    if (remaining.length === 0) {
      clearScanState();
      return null;
    }
    const type = store.findScannedFolder(state.folderPath)?.type ?? 'mixed';
    store.addScannedFolder(state.folderPath, type);
    return enqueue(() => scanRun({ files: remaining, folder: { path: state.folderPath, type }, mode: 'tmdb',
      base: total - remaining.length }));
  }

  function dismissInterruptedScan() {
    clearScanState();
    ui.setState({ interrupted: null });
  }

  function pauseScan() {
    paused = !paused;
    ui.setState({ paused });
    return paused;
  }

  function cancelScan() {
    for (const job of queue) job.cancelled = true;
    current?.abort();
  }

  // Refresh and identify -------------------------------------------------

  async function refreshEntryMetadata(entry, key, signal) {
    if (entry.tmdbId && key) {
      const details = await tmdb.detailsTmdbCached(key, entry.tmdbId, entry.type, signal);
      if (details.matchedTitle || details.poster || details.overview) {
        const locked = entry.metadataLocked;
        const next = {
          ...entry,
          title: !locked && details.matchedTitle ? details.matchedTitle.trim() : entry.title,
          year: !locked && details.matchedYear != null ? details.matchedYear : entry.year,
          tmdbId: entry.tmdbId,
          source: 'tmdb',
        };
        for (const field of ['rating', 'runtime', 'poster', 'backdrop', 'overview', 'imdbId']) if (details[field] != null) next[field] = details[field];
        next.needsReview = false;
        return next;
      }
    }
    const parse = parseFilename(entry.filename);
    const built = await buildEntryFromTmdb({ path: entry.path, filename: entry.filename }, parse, key, signal);
    const next = { ...built, id: entry.id, path: entry.path, addedAt: entry.addedAt, needsReview: built.needsReview ?? false };
    if (entry.metadataLocked) next.metadataLocked = true;
    if (entry.reviewSkipped) next.reviewSkipped = true;
    return next;
  }

  async function refreshMetadata(list) {
    const key = tmdbKey();
    if (!key) {
      toast(text('localScan.refreshNeedsKey'), 'error');
      return null;
    }
    if (list.length === 0) {
      toast(text('localScan.nothingToRefresh'), 'error');
      return null;
    }
    for (const entry of list) {
      if (entry.tmdbId) await tmdb.forgetId(entry.type, entry.tmdbId);
      const parse = parseFilename(entry.filename);
      await tmdb.forgetSearch(parse.type, parse.title, parse.year);
    }
    return enqueue(async () => {
      const { results, cancelled } = await runWorkers(list, 0, list.length, async (entry, signal) => {
        try {
          return await refreshEntryMetadata(entry, key, signal);
        } catch (error) {
          if (isCancellation(error) || signal.aborted) throw cancelledError();
          return entry;
        }
      });
      const byId = new Map(results.filter((r) => r && !r.failed).map((r) => [r.id, r]));
      if (byId.size > 0) store.updateLocalEntries([...byId.keys()], (entry) => byId.get(entry.id), { noUndo: true });
      ui.setState({ phase: cancelled ? 'cancelled' : 'done' });
      toast(cancelled ? text('localScan.cancelled') : text('localScan.refreshed', { count: byId.size }), 'success');
      warmPosters();
      return { refreshed: byId.size, cancelled };
    });
  }

  /** Applies a TMDB pick to the entries of one title; the user's match is locked. */
  async function applyIdentifyMatch(list, match, mediaType) {
    await tmdb.clearMatchCache();
    const isShow = mediaType === 'tv';
    store.updateLocalEntries(list.map((e) => e.id), (entry) => {
      const loose = isShow ? extractEpisodeNumber(entry.filename) : null;
      return {
        tmdbId: match.tmdbId ?? null, imdbId: match.imdbId ?? null, poster: match.poster ?? null, backdrop: match.backdrop ?? null,
        title: match.title ?? list[0].title, year: match.year ?? list[0].year ?? null, type: isShow ? 'show' : 'movie',
        overview: match.overview ?? null, rating: match.rating ?? null, runtime: match.runtime ?? null,
        season: isShow ? (entry.season ?? loose?.season ?? 1) : entry.season ?? null,
        episode: isShow ? (entry.episode ?? loose?.episode ?? null) : entry.episode ?? null,
        needsReview: false, reviewSkipped: false, metadataLocked: true,
      };
    });
  }

  return {
    ui,
    syncLocalLibrary,
    addFolderWithDialog,
    rescanFolder,
    resumeScan,
    checkInterruptedScan,
    dismissInterruptedScan,
    pauseScan,
    cancelScan,
    answerNfoPrompt(mode) {
      const answer = nfoAnswer;
      nfoAnswer = null;
      answer?.(mode);
    },
    buildEntryFromTmdb,
    buildEntryFromNfo,
    countFilesWithNfo,
    refreshEntryMetadata,
    refreshMetadata,
    applyIdentifyMatch,
    clearDirectoryCache: () => dirCache.clear(),
  };
}

/** The search text the identify dialog starts with for an entry. */
export function identifyQuery(entry) {
  const original = stripVideoExtension(entry?.title || entry?.filename || '');
  let query = original.replace(/^\s*(?:s\d{1,2}e\d{1,3}|(?:episode|ep)\s*\d{1,3})[\s._-]*/i, '');
  const later = /(?:s\d{1,2}e\d{1,3}|\d{1,2}x\d{1,3}|season\s*\d)/i.exec(query);
  if (later) query = query.slice(0, later.index);
  query = query.replace(/[\s._-]+$/, '').trim();
  return query || original;
}
