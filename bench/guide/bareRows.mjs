// A typed letter's page work and its floor, shared by the benchmarks of
// lists with a search field: in the program, from the key going down until
// the list's DOM has settled; in a bare WebKitGTK page (minimal_webview)
// showing the serialised page, the list's drawn rows put back in place of
// themselves.
import { createServer } from 'node:http';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { freshHome, removeHome, start, stopTree } from '../../tests/e2e/processes.mjs';

// Watches the list for one typed letter: from the key going down until the
// list's last change (its layout taken at once), settled once a frame has
// passed without another change. Run with `execute`, then await keystrokeResult.
export const armKeystroke = `async (areaSelector, searchSelector) => {
  const area = document.querySelector(areaSelector);
  const input = document.querySelector(searchSelector);
  const state = { typed: null, last: null, changes: 0 };
  const observer = new MutationObserver(() => {
    if (state.typed === null) return;
    state.changes += 1;
    void area.scrollHeight;
    state.last = performance.now();
  });
  observer.observe(area, { childList: true, subtree: true, characterData: true, attributes: true });
  input.addEventListener('keydown', () => { state.typed = performance.now(); }, { capture: true, once: true });
  window.__listKeystroke = new Promise((resolve) => {
    const began = performance.now();
    let seen = -1;
    const frame = () => requestAnimationFrame((at) => {
      if (state.changes > 0 && state.changes === seen) {
        observer.disconnect();
        resolve({ settledMs: state.last - state.typed, frameMs: at - state.typed, changes: state.changes });
      } else if (performance.now() - began > 20000) {
        observer.disconnect();
        resolve(null);
      } else {
        seen = state.typed === null ? -1 : state.changes;
        frame();
      }
    });
    frame();
  });
  return true;
}`;
export const keystrokeResult = `async () => window.__listKeystroke`;

// The bare page's part: the list's drawn rows (the children of the first of
// `holders` found in the area, else of the area), copied once, put back in
// place of themselves, each time until their layout is done. The page's clock
// ticks in whole milliseconds, so each sample times `perSample` of them and
// answers the time of one; the samples go to the loopback beacon.
const bareScript = ({ area, holders, rows }, samples, perSample, beacon) => `
window.addEventListener('load', () => requestAnimationFrame(() => requestAnimationFrame(async () => {
  const area = document.querySelector(${JSON.stringify(area)});
  const holder = ${JSON.stringify(holders)}.map((selector) => area.querySelector(selector)).find(Boolean) ?? area;
  const rows = [...holder.children].map((node) => node.cloneNode(true));
  const times = [];
  for (let s = 0; s < ${samples}; s += 1) {
    await new Promise((resolve) => requestAnimationFrame(resolve));
    const started = performance.now();
    for (let r = 0; r < ${perSample}; r += 1) {
      holder.replaceChildren(...rows.map((node) => node.cloneNode(true)));
      void area.scrollHeight;
    }
    times.push((performance.now() - started) / ${perSample});
  }
  new Image().src = ${JSON.stringify(beacon)} + '?rows=' + holder.querySelectorAll(${JSON.stringify(rows)}).length +
    '&times=' + times.map((t) => t.toFixed(3)).join(',');
})));
`;

/**
 * Shows the serialised page (memory.mjs serialisePage) in minimal_webview with
 * the timing script; answers its drawn rows and the time of one putting back
 * per sample. `list` names the list: { area, holders: [selectors], rows }.
 */
export async function bareRowTimes(viewer, page, list, { samples = 15, perSample = 20 } = {}) {
  const answer = await bareBeacon(viewer, page, (beacon) => bareScript(list, samples, perSample, beacon), 'times');
  return { rows: Number(answer.get('rows')), times: answer.get('times').split(',').map(Number) };
}

/**
 * Shows the serialised page in minimal_webview with the script `scriptFor`
 * makes for a beacon address; answers the query of the first beacon request
 * that carries `awaited` (URLSearchParams).
 */
export async function bareBeacon(viewer, page, scriptFor, awaited) {
  const folder = mkdtempSync(join(tmpdir(), 'kemra-bare-page-'));
  const { home, env: xdg } = freshHome();
  const output = [];
  let child = null;
  let server = null;
  try {
    let answer;
    const answered = new Promise((resolve) => { answer = resolve; });
    server = createServer((request, response) => {
      const url = new URL(request.url, 'http://127.0.0.1');
      response.writeHead(204).end();
      if (url.searchParams.has(awaited)) answer(url.searchParams);
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    const beacon = `http://127.0.0.1:${server.address().port}/times`;
    const file = join(folder, 'page.html');
    writeFileSync(file, page.html.replace(/<\/body>(?![\s\S]*<\/body>)/, `<script>${scriptFor(beacon)}</script></body>`));
    child = start(viewer, [`--size=${page.width}x${page.height}`, '--document-viewer', pathToFileURL(file).href],
      { ...process.env, ...xdg, NO_AT_BRIDGE: '1', GDK_BACKEND: 'x11' }, output);
    const ended = new Promise((resolve) => child.once('exit', resolve)).then(() => {
      throw new Error(`minimal_webview ended: ${output.join('').slice(-400)}`);
    });
    const timeout = new Promise((_, reject) => setTimeout(() => reject(new Error('the bare page sent no times')), 60_000).unref());
    return await Promise.race([answered, ended, timeout]);
  } finally {
    if (child) await stopTree(child);
    server?.close();
    removeHome(home);
    rmSync(folder, { recursive: true, force: true });
  }
}
