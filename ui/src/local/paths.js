// Path helpers of the local library. Paths compare with their letter case:
// on Linux Film.mkv and film.mkv are two files, so folding case would merge
// them into one entry and match moves and playlist items to the wrong file.
// Backslashes still become slashes, for folders stored by older versions.

/** The form paths are compared in. */
export function normalizePath(path) {
  return String(path ?? '').replace(/\\/g, '/');
}

/** Whether `path` is `folder` itself or lies under it. */
export function isUnderFolder(path, folder) {
  const p = normalizePath(path);
  let f = normalizePath(folder);
  if (f.length > 1) f = f.replace(/\/+$/, '');
  if (p === f) return true;
  return p.startsWith(f.endsWith('/') ? f : `${f}/`);
}

/** The folder part of a normalised path ("" for a bare name). */
export function parentOf(path) {
  const p = normalizePath(path);
  const slash = p.lastIndexOf('/');
  return slash < 0 ? '' : p.slice(0, slash);
}

/** The last component of a path, split at either separator. */
export function baseName(path) {
  const text = String(path ?? '');
  const cut = Math.max(text.lastIndexOf('/'), text.lastIndexOf('\\'));
  return cut < 0 ? text : text.slice(cut + 1);
}

/** Unsigned 32-bit djb2 over the UTF-16 code units. */
export function djb2(text) {
  let h = 5381;
  for (let i = 0; i < text.length; i += 1) h = (Math.imul(h, 33) + text.charCodeAt(i)) >>> 0;
  return h >>> 0;
}

/** The id an entry for `path` starts from ("local-" + base 36 of its djb2). */
export function localEntryId(path) {
  return `local-${djb2(String(path)).toString(36)}`;
}
