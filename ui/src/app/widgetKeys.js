// The home-screen widgets the user chose, kept in local storage. The app root
// owns the choice; the widgets draw themselves.

const read = (key) => {
  try {
    return globalThis.localStorage?.getItem(key) ?? null;
  } catch {
    return null;
  }
};
const write = (key, value) => {
  try {
    if (value === null) globalThis.localStorage?.removeItem(key);
    else globalThis.localStorage?.setItem(key, value);
  } catch {
    // the choice lasts for this page only
  }
};
const list = (key) => {
  try {
    const value = JSON.parse(read(key) ?? '[]');
    return Array.isArray(value) ? value.map(String) : [];
  } catch {
    return [];
  }
};

export const RECENT_LIMIT = 10;

export function readWidgetChoices() {
  const sports = read('sportsOverlayWidget');
  const recent = read('recentOverlayWidget');
  return {
    sportsOverlay: sports === 'autohide' || sports === 'persistent' ? sports : null,
    sportsLiveSidebar: read('sportsLiveSidebarWidget') === 'true',
    // Older builds stored "true" and "5"; both mean the recent row of ten.
    recentLimit: recent === '10' || recent === 'true' || recent === '5' ? RECENT_LIMIT : null,
    favorites: read('favoritesOverlayWidget') === 'true',
    whatsNext: read('whatsNextOverlayWidget') === 'true',
    customGroupIds: list('customGroupWidgetIds'),
    order: list('widgetOrder'),
    visualizerMode: read('kemra_audio_visualizer_mode') ?? 'spectrum',
    pipAspectRatio: read('kemra_pip_aspect_ratio') ?? 'fit',
  };
}

const FLAG_KEYS = {
  sportsLiveSidebar: 'sportsLiveSidebarWidget',
  favorites: 'favoritesOverlayWidget',
  whatsNext: 'whatsNextOverlayWidget',
};

export function writeWidgetChoice(name, value) {
  if (name === 'sportsOverlay') write('sportsOverlayWidget', value === 'autohide' || value === 'persistent' ? value : null);
  else if (name === 'recentLimit') write('recentOverlayWidget', value ? String(RECENT_LIMIT) : null);
  else if (FLAG_KEYS[name]) write(FLAG_KEYS[name], value ? 'true' : null);
  else if (name === 'customGroupIds') write('customGroupWidgetIds', value?.length ? JSON.stringify(value) : null);
  else if (name === 'order') write('widgetOrder', JSON.stringify(value ?? []));
  else if (name === 'pipAspectRatio') write('kemra_pip_aspect_ratio', typeof value === 'string' && value !== '' ? value : null);
}

/** The widget row in the stored order; widgets missing from it go last. */
export function orderWidgets(keys, order) {
  const rank = (key) => {
    const at = order.indexOf(key);
    return at === -1 ? Number.MAX_SAFE_INTEGER : at;
  };
  return [...keys].sort((a, b) => rank(a) - rank(b));
}

/** The order after moving one widget a place left (-1) or right (+1). */
export function moveWidget(keys, key, direction) {
  const at = keys.indexOf(key);
  const to = at + direction;
  if (at === -1 || to < 0 || to >= keys.length) return keys;
  const next = [...keys];
  [next[at], next[to]] = [next[to], next[at]];
  return next;
}
