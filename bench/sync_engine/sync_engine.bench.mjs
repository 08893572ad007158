// The page's sync engine in the real program against a 100,000-entry
// playlist on loopback, guide import off: (a) the native playlist command
// alone plus the TRUNCATE checkpoint, (b) syncSource into an empty library,
// (c) a re-sync after 1,000 entries are gone. Prints the seconds, the ratios
// to (a), and the longest stall of the page's event loop during (b) and (c)
// (a 10 ms timer probe).
import { startKemra, waitForBulkWriters } from '../../tests/e2e/harness.mjs';
import { serve } from '../../tests/fakes/serve.mjs';

const binary = process.env.KEMRA_BINARY;
if (!binary) {
  console.error('KEMRA_BINARY must name the kemra executable');
  process.exit(2);
}

const ENTRIES = 100_000;
const DROPPED = 1_000;

function playlist(origin, skip) {
  const lines = ['#EXTM3U'];
  for (let i = 0; i < ENTRIES; i += 1) {
    if (i < skip) continue;
    lines.push(`#EXTINF:-1 tvg-id="ch${i}.tv" tvg-name="Channel ${i}" group-title="Group ${i % 200}",Channel ${i}`, `${origin}/live/${i}.ts`);
  }
  return `${lines.join('\n')}\n`;
}

let origin = '';
const bodies = new Map();
const lists = await serve({
  set origin(value) { origin = value; },
  get origin() { return origin; },
  handle({ path }) {
    const skip = path === '/short.m3u' ? DROPPED : path === '/full.m3u' ? 0 : null;
    if (skip === null) return { status: 404, headers: {}, body: '' };
    if (!bodies.has(path)) bodies.set(path, playlist(origin, skip));
    return { status: 200, headers: { 'Content-Type': 'audio/x-mpegurl' }, body: bodies.get(path) };
  },
});

const post = async (cmd, args = {}) =>
  JSON.parse(await window.webkit.messageHandlers.kemra.postMessage(JSON.stringify({ cmd, args })));

const app = await startKemra({ binary });
try {
  await waitForBulkWriters(app, { timeoutMs: 60_000 });

  const figures = await app.execute(`async (base) => {
    const post = ${post.toString()};
    const { db } = await window.__kemraAutomation.library();
    const { syncSource } = await window.__kemraAutomation.sync();
    const empty = async () => {
      for (const table of ['channel_categories', 'channels', 'categories', 'sourcesMeta']) await db.execute('DELETE FROM ' + table);
      await db.checkpoint('TRUNCATE');
    };
    let stall = 0;
    let last = performance.now();
    const probe = setInterval(() => {
      const at = performance.now();
      stall = Math.max(stall, at - last - 10);
      last = at;
    }, 10);
    const source = { id: 'bench', name: 'Bench', type: 'm3u', url: base + '/full.m3u', enabled: true, auto_load_epg: false };
    const seconds = async (work) => { const started = performance.now(); await work(); return (performance.now() - started) / 1000; };
    try {
      await empty();
      const a = await seconds(async () => {
        await post('sync_m3u_source', { sourceId: 'bench', url: source.url, userAgent: null });
        await db.checkpoint('TRUNCATE');
      });
      await empty();
      last = performance.now();
      stall = 0;
      let result;
      const b = await seconds(async () => { result = await syncSource(source); });
      if (!result.success) throw new Error(result.error);
      const stallB = stall;
      // The views re-read the library after (b)'s notices; let them finish
      // first, so (c) times the re-sync, not their reads.
      await new Promise((resolve) => setTimeout(resolve, 5000));
      last = performance.now();
      stall = 0;
      const c = await seconds(async () => { result = await syncSource({ ...source, url: base + '/short.m3u' }); });
      stall = Math.max(stall, stallB);
      if (!result.success) throw new Error(result.error);
      const left = (await db.query("SELECT COUNT(*) AS n FROM channels WHERE source_id = 'bench'"))[0].n;
      // The command alone over the stored rows: what of (c) is the native upsert itself.
      const nativeResync = await seconds(async () => {
        await post('sync_m3u_source', { sourceId: 'bench', url: base + '/short.m3u', userAgent: null });
        await db.checkpoint('TRUNCATE');
      });
      return { a, b, c, stall, left, nativeResync };
    } finally {
      clearInterval(probe);
    }
  }`, lists.url);

  if (figures.left !== ENTRIES - DROPPED) throw new Error(`re-sync left ${figures.left} channels`);
  console.log(`(a) sync_m3u_source + checkpoint: ${figures.a.toFixed(2)} s`);
  console.log(`(b) syncSource into an empty library: ${figures.b.toFixed(2)} s (${(figures.b / figures.a).toFixed(2)}x of (a), target 1.5x)`);
  console.log(`(c) re-sync with ${DROPPED} entries gone: ${figures.c.toFixed(2)} s (${(figures.c / figures.a).toFixed(2)}x of (a), target 1.5x)`);
  console.log(`    of which the command alone over the stored rows: ${figures.nativeResync.toFixed(2)} s`);
  console.log(`longest event-loop stall: ${Math.round(figures.stall)} ms (target below 200 ms)`);
} finally {
  await app.close();
  await lists.close();
}
