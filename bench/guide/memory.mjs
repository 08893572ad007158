// Memory of a process tree (PSS per process), and the bare page the guide's
// figure is read against: the guide's final DOM and style sheets, serialised
// from the running program and shown by minimal_webview (bench/app_root), a
// plain GTK + WebKitGTK window with no app code, measured the same way.
import { existsSync, mkdtempSync, readdirSync, readFileSync, readlinkSync, realpathSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { setTimeout as sleep } from 'node:timers/promises';
import { freshHome, removeHome, start, stopTree } from '../../tests/e2e/processes.mjs';

/** The largest kinds of mapping of a process by PSS in MiB: files by name, anonymous memory, shared memory. */
export function mappingKinds(pid, top = 5) {
  const kinds = new Map();
  let kind = null;
  for (const line of readFileSync(`/proc/${pid}/smaps`, 'utf8').split('\n')) {
    const head = /^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$/.exec(line);
    if (head) {
      const name = head[1].trim();
      kind = name === '' ? '[anonymous]' : name.replace(/ \(deleted\)$/, '').replace(/^\/memfd:([^ ]*).*/, 'memfd:$1');
      continue;
    }
    const pss = /^Pss:\s+(\d+)/.exec(line);
    if (pss && kind) kinds.set(kind, (kinds.get(kind) ?? 0) + Number(pss[1]) / 1024);
  }
  return [...kinds].sort((a, b) => b[1] - a[1]).slice(0, top);
}

/** PSS of the process tree of an executable in MiB, in all and per process (command name and pid). */
export function processTreePss(binaryPath) {
  // /proc names the executable by its resolved path; the binary may be given relative.
  const exe = realpathSync(binaryPath);
  const parents = new Map();
  const roots = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      parents.set(Number(name), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
      if (readlinkSync(`/proc/${name}/exe`) === exe) roots.push(Number(name));
    } catch {
      // gone or not ours
    }
  }
  const tree = new Set(roots);
  let grew = true;
  while (grew) {
    grew = false;
    for (const [pid, parent] of parents) {
      if (!tree.has(pid) && tree.has(parent)) {
        tree.add(pid);
        grew = true;
      }
    }
  }
  const parts = [];
  for (const pid of tree) {
    try {
      const kib = Number(/^Pss:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))?.[1] ?? 0);
      parts.push({ pid, name: readFileSync(`/proc/${pid}/comm`, 'utf8').trim(), mib: kib / 1024 });
    } catch {
      // ended meanwhile
    }
  }
  parts.sort((a, b) => b.mib - a.mib);
  return { total: parts.reduce((sum, part) => sum + part.mib, 0), parts };
}

/** One line per process of at least 1 MiB, and the largest mappings of those of 100 MiB or more. */
export function describePss(pss, indent = '  ') {
  const lines = [];
  for (const part of pss.parts) {
    if (part.mib < 1) continue;
    lines.push(`${indent}${part.name} (${part.pid}): ${part.mib.toFixed(0)} MiB`);
    if (part.mib < 100) continue;
    for (const [kind, mib] of part.kinds ?? []) lines.push(`${indent}  ${kind}: ${mib.toFixed(0)} MiB`);
  }
  return lines;
}

/** processTreePss with the largest mappings of the big processes read at the same moment. */
export function processTreePssWithKinds(binaryPath) {
  const pss = processTreePss(binaryPath);
  for (const part of pss.parts) {
    if (part.mib < 100) continue;
    try {
      part.kinds = mappingKinds(part.pid);
    } catch {
      // ended meanwhile
    }
  }
  return pss;
}

// The page as it stands: every style sheet's rules in one <style>, the DOM
// without scripts, and each scrolled element's offsets, which a few lines put
// back once the bare page has laid out (a scroll offset is not part of the
// markup, and rows scrolled into view are what the engine paints).
export const serialisePage = `async () => {
  const rules = [];
  for (const sheet of [...document.styleSheets, ...(document.adoptedStyleSheets ?? [])]) {
    try {
      rules.push([...sheet.cssRules].map((rule) => rule.cssText).join('\\n'));
    } catch {
      // a sheet of another origin has no readable rules
    }
  }
  const scrolled = [...document.querySelectorAll('*')].filter((node) => node.scrollTop || node.scrollLeft);
  scrolled.forEach((node) => node.setAttribute('data-bare-scroll', node.scrollTop + ',' + node.scrollLeft));
  const copy = document.documentElement.cloneNode(true);
  scrolled.forEach((node) => node.removeAttribute('data-bare-scroll'));
  copy.querySelectorAll('script, style, link[rel="stylesheet"], link[rel="modulepreload"]').forEach((node) => node.remove());
  const images = [...copy.querySelectorAll('img')].length;
  const style = document.createElement('style');
  style.textContent = rules.join('\\n');
  copy.querySelector('head').append(style);
  const restore = document.createElement('script');
  restore.textContent = "requestAnimationFrame(() => document.querySelectorAll('[data-bare-scroll]').forEach((node) => {" +
    " const [top, left] = node.dataset.bareScroll.split(','); node.scrollTop = Number(top); node.scrollLeft = Number(left); }));";
  copy.querySelector('body').append(restore);
  return {
    html: '<!doctype html>\\n' + copy.outerHTML,
    width: window.innerWidth,
    height: window.innerHeight,
    elements: copy.querySelectorAll('*').length,
    images,
    scrolled: scrolled.length,
  };
}`;

/** The minimal_webview built with the benchmarks beside the kemra executable. */
export function minimalWebview(binary) {
  const path = process.env.KEMRA_MINIMAL_WEBVIEW ?? join(dirname(binary), 'bench', 'app_root', 'minimal_webview');
  if (!existsSync(path)) throw new Error(`${path} is missing: build the benchmarks target first`);
  return path;
}

/**
 * Shows a serialised page (serialisePage's answer) in minimal_webview with
 * kemra's window size and cache model, lets it settle and answers its process
 * tree's PSS, read like kemra's.
 */
export async function barePagePss(viewer, page, { settleMs = 8_000 } = {}) {
  const folder = mkdtempSync(join(tmpdir(), 'kemra-bare-page-'));
  const { home, env: xdg } = freshHome();
  const output = [];
  let child = null;
  try {
    const file = join(folder, 'guide.html');
    writeFileSync(file, page.html);
    child = start(viewer, [`--size=${page.width}x${page.height}`, '--document-viewer', pathToFileURL(file).href],
      { ...process.env, ...xdg, NO_AT_BRIDGE: '1', GDK_BACKEND: 'x11' }, output);
    // Settled once the tree's PSS has stopped growing for two readings, after the settle time at the least.
    const began = Date.now();
    let last = 0;
    let steady = 0;
    let pss = processTreePssWithKinds(viewer);
    while (Date.now() - began < settleMs || steady < 2) {
      if (child.exitCode !== null) throw new Error(`minimal_webview ended: ${output.join('').slice(-400)}`);
      await sleep(1_000);
      pss = processTreePssWithKinds(viewer);
      steady = pss.total - last < 1 ? steady + 1 : 0;
      last = pss.total;
      if (Date.now() - began > 60_000) break;
    }
    return pss;
  } finally {
    if (child) await stopTree(child);
    removeHome(home);
    rmSync(folder, { recursive: true, force: true });
  }
}
