// The page's layers import one way: base folders know no feature, features
// reach another feature only through its index.js, and only the app places
// features. Base folders import each other in one order, so none two import
// each other. Test support (src/test/, testing.js files and folders) and tests
// may reach anywhere.
import fs from 'node:fs';
import path from 'node:path';

// Lowest first: a base folder may import only the folders before it.
export const BASE_ORDER = ['shell', 'text', 'i18n', 'platform', 'theme', 'settings', 'uiState', 'library', 'kit'];
export const APP_FOLDERS = ['app'];
const TEST_SUPPORT = ['test'];

const srcRoot = (filename) => {
  const at = filename.split(path.sep).lastIndexOf('src');
  return at < 0 ? null : filename.split(path.sep).slice(0, at + 1).join(path.sep);
};

export function isTestSupport(relative) {
  const parts = relative.split('/');
  return TEST_SUPPORT.includes(parts[0]) || parts.some((p) => p === 'testing' || p === 'testing.js')
    || /\.test\.jsx?$/.test(relative);
}

function kindOf(folder) {
  if (BASE_ORDER.includes(folder)) return 'base';
  if (APP_FOLDERS.includes(folder)) return 'app';
  return 'feature';
}

function resolveTarget(fromFile, specifier) {
  const base = path.resolve(path.dirname(fromFile), specifier.replace(/\?.*$/, ''));
  for (const candidate of [base, `${base}.js`, `${base}.jsx`, path.join(base, 'index.js')]) {
    try {
      if (fs.statSync(candidate).isFile()) return candidate;
    } catch { /* not this one */ }
  }
  return base;
}

function problemOf(fromRel, toRel) {
  const from = fromRel.split('/');
  const to = toRel.split('/');
  // main.jsx, within one folder, or outside the page's sources (the change log)
  if (from.length < 2 || to.length < 2 || from[0] === to[0] || to[0] === '..') return null;
  if (isTestSupport(toRel)) return `"${toRel}" is test support; only tests may import it`;
  const fromKind = kindOf(from[0]);
  const toKind = kindOf(to[0]);
  if (fromKind === 'app') return null;
  if (toKind === 'app') return `${fromKind} folder "${from[0]}" may not import the app ("${toRel}")`;
  if (fromKind === 'base') {
    if (toKind === 'feature') return `base folder "${from[0]}" may not import the feature "${to[0]}"`;
    if (BASE_ORDER.indexOf(to[0]) > BASE_ORDER.indexOf(from[0])) {
      return `base folder "${from[0]}" may not import "${to[0]}", which comes after it`;
    }
    return null;
  }
  if (toKind === 'feature' && !(to.length === 2 && to[1] === 'index.js')) {
    return `import the feature "${to[0]}" through its index.js, not "${toRel}"`;
  }
  return null;
}

// The folders each feature imports, read once per lint run.
let graphCache = null;
function featureGraph(root) {
  if (graphCache?.root === root) return graphCache.edges;
  const edges = new Map();
  const pattern = /(?:import|export)\s[^'"]*?from\s*['"](\.[^'"]+)['"]|import\(\s*['"](\.[^'"]+)['"]\s*\)|import\s+['"](\.[^'"]+)['"]/g;
  const walk = (dir) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
      const full = path.join(dir, entry.name);
      if (entry.isDirectory()) walk(full);
      else if (/\.jsx?$/.test(entry.name)) {
        const rel = path.relative(root, full).split(path.sep).join('/');
        if (isTestSupport(rel)) continue;
        const from = rel.split('/')[0];
        for (const match of fs.readFileSync(full, 'utf8').matchAll(pattern)) {
          const to = path.relative(root, resolveTarget(full, match[1] ?? match[2] ?? match[3])).split(path.sep)[0];
          if (to !== from) edges.set(from, new Set([...(edges.get(from) ?? []), to]));
        }
      }
    }
  };
  walk(root);
  graphCache = { root, edges };
  return edges;
}

const layers = {
  meta: { type: 'problem', schema: [], messages: { layer: '{{problem}}' } },
  create(context) {
    const filename = context.filename;
    const root = srcRoot(filename);
    if (!root) return {};
    const fromRel = path.relative(root, filename).split(path.sep).join('/');
    if (isTestSupport(fromRel)) return {};
    const check = (node, specifier) => {
      if (typeof specifier !== 'string' || !specifier.startsWith('.')) return;
      const toRel = path.relative(root, resolveTarget(filename, specifier)).split(path.sep).join('/');
      let problem = problemOf(fromRel, toRel);
      const [from, to] = [fromRel.split('/')[0], toRel.split('/')[0]];
      if (!problem && from !== to && kindOf(from) === 'feature' && kindOf(to) === 'feature'
        && featureGraph(root).get(to)?.has(from)) {
        problem = `the features "${from}" and "${to}" import each other`;
      }
      if (problem) context.report({ node, messageId: 'layer', data: { problem } });
    };
    const fromSource = (node) => check(node.source, node.source?.value);
    return {
      ImportDeclaration: fromSource,
      ExportNamedDeclaration: (node) => node.source && fromSource(node),
      ExportAllDeclaration: fromSource,
      ImportExpression: (node) => check(node.source, node.source?.value),
    };
  },
};

export default { rules: { layers } };
