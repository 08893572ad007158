// The downloads tab's one display preference, kept in the page's local storage.
export const POSTER_FLAG_KEY = 'kemra-downloads-show-posters';

/** Posters are shown unless the stored text is "false"; storage that cannot be read counts as shown. */
export function readPosterFlag(storage = globalThis.localStorage) {
  try {
    return storage?.getItem(POSTER_FLAG_KEY) !== 'false';
  } catch {
    return true;
  }
}

export function writePosterFlag(shown, storage = globalThis.localStorage) {
  try {
    storage?.setItem(POSTER_FLAG_KEY, shown ? 'true' : 'false');
  } catch {
    // the choice still holds while the tab stays open
  }
}
