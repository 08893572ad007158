// The home-screen widgets the user chose, kept in local storage. The app root
// owns the choice; the widgets draw themselves.
import { RECENT_WIDGET_LIMIT } from '../widgets/choices.js';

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

export const RECENT_LIMIT = RECENT_WIDGET_LIMIT;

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
  else if (name === 'visualizerMode') write('kemra_audio_visualizer_mode', typeof value === 'string' && value !== '' ? value : null);
  else if (name === 'pipAspectRatio') write('kemra_pip_aspect_ratio', typeof value === 'string' && value !== '' ? value : null);
}
