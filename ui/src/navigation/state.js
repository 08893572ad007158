// The one state of the page's TV focus.
export const navState = {
  focused: null,
  focusedRect: null,
  focusedSurface: null,
  focusedKind: null,
  savedFocus: new Map(),
  jellyfinFrame: false,
  pendingWait: null,
  remoteTextFields: new Map(),
};

/** Forgets everything; for tests and for the page's unload. */
export function resetNavState() {
  navState.pendingWait?.cancel();
  Object.assign(navState, {
    focused: null, focusedRect: null, focusedSurface: null, focusedKind: null, jellyfinFrame: false, pendingWait: null,
  });
  navState.savedFocus.clear();
  navState.remoteTextFields.clear();
}

export function kindOf(el) {
  if (el.classList.contains('media-card')) return 'media-card';
  if (el.classList.contains('guide-channel-info')) return 'channel';
  if (el.classList.contains('program-block') || el.classList.contains('epg-program-block')) return 'program';
  return 'generic';
}

export const KIND_SELECTORS = {
  'media-card': '.media-card',
  channel: '.guide-channel-info',
  program: '.program-block, .epg-program-block',
};

/** The key that finds an item again after its list re-rendered. */
export function itemKeyOf(el) {
  const holder = el?.closest?.('[data-stream-id], [data-id], [data-key]');
  if (!holder) return null;
  return holder.getAttribute('data-stream-id') ?? holder.getAttribute('data-id') ?? holder.getAttribute('data-key');
}

// A key as a quoted CSS string: quotes and backslashes escaped, line breaks as code points.
const cssString = (value) => String(value).replace(/["\\]/g, '\\$&').replace(/\n/g, '\\a ').replace(/\r/g, '\\d ');

export function findByItemKey(key) {
  const escaped = cssString(key);
  return document.querySelector(`[data-stream-id="${escaped}"], [data-id="${escaped}"], [data-key="${escaped}"]`);
}

export function setLastNavSource(source) {
  if (source === 'remote' || source === 'controller') window.__kemraLastNavSource = source;
}

export const lastNavFromPhone = () => window.__kemraLastNavSource === 'remote';
