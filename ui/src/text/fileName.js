// One rule for every name the program gives a file or folder it writes
// (downloads, season folders, saved subtitles), and the check that a path
// built from such names stays inside the folder it was meant for.

const MAX_NAME_BYTES = 255;
// Characters no file system of ours takes in a name, separators of both kinds,
// NUL and the other control characters.
// eslint-disable-next-line no-control-regex
const UNSAFE = /[<>:"/\\|?*\u0000-\u001f\u007f]/g;

function cutToBytes(text, limit) {
  const encoder = new TextEncoder();
  if (encoder.encode(text).length <= limit) return text;
  let out = '';
  let used = 0;
  for (const char of text) {
    const size = encoder.encode(char).length;
    if (used + size > limit) break;
    out += char;
    used += size;
  }
  return out;
}

/**
 * A safe single path part made of `name`: unsafe characters become "_",
 * leading dots and surrounding spaces go, at most 255 UTF-8 bytes. Answers
 * the empty text when nothing usable is left ("." and ".." included).
 */
export function safeFileName(name, { maxBytes = MAX_NAME_BYTES } = {}) {
  let text = String(name ?? '').replace(UNSAFE, '_').trim().replace(/^\.+/, '').trim();
  text = cutToBytes(text, maxBytes).trim();
  return text === '.' || text === '..' ? '' : text;
}

/** The lexical form of a "/" path: empty and "." parts dropped, ".." taking one back. */
function normalise(path) {
  const absolute = path.startsWith('/');
  const parts = [];
  for (const part of path.split('/')) {
    if (part === '' || part === '.') continue;
    if (part === '..') parts.pop();
    else parts.push(part);
  }
  return `${absolute ? '/' : ''}${parts.join('/')}`;
}

/**
 * `base` joined with `names`, each passed through `safeFileName` (an empty
 * one is refused). Answers `{ ok: true, value }` or `{ ok: false, error }`
 * when a part is unusable or the result would leave `base`.
 */
export function pathInside(base, names) {
  const root = normalise(String(base ?? '').replace(/\/+$/, '') || '/');
  const parts = [];
  for (const name of names) {
    const safe = safeFileName(name);
    if (!safe) return { ok: false, error: `unusable file name: ${JSON.stringify(String(name ?? ''))}` };
    parts.push(safe);
  }
  const joined = normalise([root, ...parts].join('/'));
  const prefix = root.endsWith('/') ? root : `${root}/`;
  if (!joined.startsWith(prefix)) return { ok: false, error: 'path leaves its base folder' };
  return { ok: true, value: joined };
}

/**
 * A file path or file URL as two of them are compared to find one file:
 * either separator, no "file://" (nor the slash before a drive letter). A
 * drive path is compared without case, as its file system does; any other
 * keeps its case, since names that differ only in case are two files there.
 */
export function fileKey(path) {
  const text = String(path ?? '').replace(/\\/g, '/').replace(/^file:\/\//i, '');
  if (!/^\/?[A-Za-z]:\//.test(text)) return text;
  return (text.startsWith('/') ? text.slice(1) : text).toLowerCase();
}
