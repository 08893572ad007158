// A play request from the embedded Jellyfin page to "jellyfin:play" in the
// main page, for a 5 KB and a 100 KB payload, against the floor: as many bare
// title round trips in the same view as the payload takes chunks, ending in
// one event to the main page. Prints the median of several runs and the ratio.
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { callFromPage, recordNativeEvents, startKemra } from '../../tests/e2e/harness.mjs';
import { ITEMS, TOKEN, startJellyfinServer } from '../../tests/fakes/jellyfin_server.mjs';

const binary = process.env.KEMRA_BINARY;
if (!binary) {
  console.error('KEMRA_BINARY must name the kemra executable');
  process.exit(2);
}
const RUNS = 7;
const CHUNK_CHARACTERS = 900;
const EVENTS = { 9201: 'jellyfin:play', 9202: 'jellyfin:bridge-diagnostic' };

function payloadOf(bytes, base) {
  const payload = {
    url: `${base}/Videos/${ITEMS.movie}/stream?Static=true&api_key=${TOKEN}`,
    title: 'A  Film',
    episodes: [],
  };
  for (let i = 0; JSON.stringify(payload).length < bytes; i += 1)
    payload.episodes.push({ id: `e${i}`, name: `Episode  ${i}`, overview: 'Two  spaces  and  Ünïcode  text. ' });
  return JSON.stringify(payload);
}

// Runs in the main page: the milliseconds from asking the embed to run
// `script` until the named event reaches this page (stamped on arrival).
async function timeUntilEvent(script, event) {
  const events = window.__jfEvents;
  if (!events.stamped) {
    events.stamped = true;
    events.push = function (entry) { entry.at = performance.now(); return Array.prototype.push.call(this, entry); };
  }
  const start = performance.now();
  await window.webkit.messageHandlers.kemra.postMessage(JSON.stringify({ cmd: 'e2e_jellyfin_embed_eval', args: { script } }));
  const deadline = start + 20000;
  for (;;) {
    const hit = events.find((e) => e.name === event && e.at > start);
    if (hit) return hit.at - start;
    if (performance.now() > deadline) throw new Error(`no ${event}`);
    await new Promise((r) => setTimeout(r, 2));
  }
}

// The play marker: the bridge pulls the payload in chunks.
const handoffScript = (text) => `window.__kemraPendingPayload = ${JSON.stringify(text)}; document.title = 'kemra-jf:play:';`;
// The floor: empty chunks pulled one by one, then one diagnostic title.
const floorScript = (chunks) => `(function () {
  var n = ${chunks}, index = 0;
  window.__kemraChunks = Array(n).fill('');
  Object.defineProperty(window, '__kemraChunkIndex', { configurable: true,
    get: function () { return index; },
    set: function (v) {
      index = v;
      if (v !== n - 1) return;
      delete window.__kemraChunkIndex; // a plain value again for the next hand-off
      window.__kemraChunkIndex = v;
      setTimeout(function () { document.title = 'kemra-jf:diag:{"floor":' + Date.now() + '}'; }, 0);
    } });
  document.title = 'kemra-jf:chunk:0/' + n + ':';
})();`;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const jellyfin = await startJellyfinServer();
const app = await startKemra({ binary });
try {
  await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('[data-testid="app-version"]'))
    && !document.getElementById('boot-splash')), { what: 'the page, with the splash gone' });
  await app.execute(recordNativeEvents, '__jfEvents', EVENTS);
  await callFromPage(app, 'jellyfin_embed_open', {
    url: `${jellyfin.base}/web/`, x: 0, y: 60, width: 800, height: 500, debugLogging: false,
  });
  await app.waitFor(async () => {
    await callFromPage(app, 'e2e_jellyfin_embed_eval', { script: `document.title = 'kemra-jf:diag:' + JSON.stringify({ ready: Boolean(window.ApiClient), at: Date.now() });` });
    return app.execute(async () => (window.__jfEvents ?? []).some((e) => e.payload?.ready === true));
  }, { what: 'the web client in the embed' });

  for (const bytes of [5_000, 100_000]) {
    const text = payloadOf(bytes, jellyfin.base);
    const chunks = Math.ceil(Buffer.from(Buffer.from(text).toString('base64')).length / CHUNK_CHARACTERS);
    const handoff = [];
    const floor = [];
    for (let run = 0; run < RUNS; run += 1) {
      handoff.push(await app.execute(timeUntilEvent, handoffScript(text), 'jellyfin:play'));
      floor.push(await app.execute(timeUntilEvent, floorScript(chunks), 'jellyfin:bridge-diagnostic'));
    }
    const h = median(handoff);
    const f = median(floor);
    console.log(`${`${bytes / 1000} KB payload, ${chunks} chunks`.padEnd(28)} handoff ${h.toFixed(1)} ms  floor ${f.toFixed(1)} ms  ratio ${(h / f).toFixed(2)}`);
  }
} catch (error) {
  const log = join(app.xdg.XDG_DATA_HOME, 'com.kemra.app', 'logs', 'kemra.log');
  const lines = existsSync(log) ? readFileSync(log, 'utf8').split('\n').filter((l) => l.includes('Jellyfin')) : [];
  console.error(lines.join('\n'));
  throw error;
} finally {
  await app.close();
  await jellyfin.close();
}
