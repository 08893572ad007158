// The page's local-storage copy of the settings object, readable before the
// store file answers. It is a cache: every failure here is ignored.
export const MIRROR_KEY = 'app-settings';

export function readMirror() {
  try {
    const text = globalThis.localStorage?.getItem(MIRROR_KEY);
    if (!text) return {};
    const parsed = JSON.parse(text);
    return parsed && typeof parsed === 'object' && !Array.isArray(parsed) ? parsed : {};
  } catch {
    return {};
  }
}

export function writeMirror(object) {
  try {
    globalThis.localStorage?.setItem(MIRROR_KEY, JSON.stringify(object));
  } catch {
    // A full or missing local storage only loses the cache.
  }
}

/** Lays `partial` over the mirror (top-level keys replace). */
export function mergeIntoMirror(partial) {
  writeMirror({ ...readMirror(), ...partial });
}
