// A scan of a 5,000-file folder through the page's local library (twelve
// workers, the TMDB pacer at 40 requests a second, the loopback TMDB fake)
// against its floor: the pacer alone sending the same requests to the same
// fake with twelve in flight, in the same run. Both are bound by the pacer,
// so each takes about two minutes; the scan must stay within 1.2x.
import { setMaxListeners } from 'node:events';
import { startMetadataServer } from '../../tests/fakes/metadata_server.mjs';
import { createLocalLibrary } from '../../ui/src/local/store.js';
import { createLocalScanner } from '../../ui/src/local/scan.js';
import { createLocalTmdb, createPacer, realClock } from '../../ui/src/local/tmdb.js';

const FILES = 5_000;
const WORKERS = 12;
const LIMIT = 1.2;
const KEY = 'bench-v3-key';

function memoryTable() {
  const rows = new Map();
  return {
    toArray: async () => [...rows.values()],
    put: async (row) => { rows.set(row.id, row); },
    bulkPut: async (list) => { for (const row of list) rows.set(row.id, row); },
    bulkDelete: async (ids) => { for (const id of ids) rows.delete(id); },
  };
}

function memoryKv() {
  const values = new Map();
  return {
    read: async (key) => values.get(key) ?? null,
    readSync: (key) => values.get(key) ?? null,
    write: async (key, text) => { values.set(key, text); return true; },
    remove: async (key) => { values.delete(key); },
  };
}

// The twelve workers each hold a listener or two on the scan's signal while a request is out.
setMaxListeners(4 * WORKERS);
const fake = await startMetadataServer({ tmdbKeys: [KEY] });
const api = `http://127.0.0.1:${fake.port}`;
let status = 0;
try {
  const files = Array.from({ length: FILES }, (_, i) => {
    const filename = `Home Video ${String(i).padStart(4, '0')}.mkv`;
    return { path: `/bench/media/${filename}`, filename, size: 60 * 1_048_576 };
  });
  const kv = memoryKv();
  const store = createLocalLibrary({ table: memoryTable(), kv });
  const tmdb = createLocalTmdb({ fetch, apiBase: () => api, imageBase: () => api, kv });
  const scanner = createLocalScanner({
    store, tmdb, kv, tmdbKey: () => KEY,
    invoke: async (cmd) => (cmd === 'scan_local_folder' ? files : true),
    fs: { readDir: async () => [], readTextFile: async () => '' },
    pickFolder: async () => '/bench/media',
  });

  fake.requests.length = 0;
  const scanStart = performance.now();
  const outcome = await scanner.addFolderWithDialog('mixed');
  const scanMs = performance.now() - scanStart;
  if (outcome?.added !== FILES) throw new Error(`the scan added ${outcome?.added} of ${FILES} files`);

  // The same paths the scan asked for, in its order, with a query of the same shape.
  const pacer = createPacer(realClock);
  const urls = fake.requests.map((request, i) => {
    const query = new URLSearchParams({ query: files[i % FILES].filename.replace('.mkv', ''), include_adult: 'false', language: 'en-US', api_key: KEY });
    return `${api}${request.path}?${query}`;
  });
  let next = 0;
  const floorStart = performance.now();
  await Promise.all(Array.from({ length: WORKERS }, async () => {
    while (next < urls.length) {
      const url = urls[next];
      next += 1;
      await pacer.take();
      const response = await fetch(url, { headers: { 'Content-Type': 'application/json' } });
      await response.json();
    }
  }));
  const floorMs = performance.now() - floorStart;
  const ratio = scanMs / floorMs;
  console.log(`local scan: ${FILES} files, ${urls.length} requests in ${(scanMs / 1000).toFixed(1)} s; `
    + `pacer alone: ${(floorMs / 1000).toFixed(1)} s; ratio ${ratio.toFixed(2)} (limit ${LIMIT})`);
  if (ratio > LIMIT) status = 1;
} catch (error) {
  console.error(error);
  status = 1;
} finally {
  fake.close();
}
process.exit(status);
