// The application icon themes the About tab offers, in card order. Each card
// shows the icon's picture; its swatch stands behind it while it loads or
// where the picture is missing.
export const APP_ICON_KEY = 'kemra_app_icon';
export const DEFAULT_APP_ICON = 'midnight-4b';

export const APP_ICONS = Object.freeze([
  { id: 'midnight-4b', swatch: 'linear-gradient(135deg, #0b1026, #2a3a7a)' },
  { id: 'midnight-4a', swatch: 'linear-gradient(135deg, #0b1026, #3b2a7a)' },
  { id: 'vibrant-cyber', swatch: 'linear-gradient(135deg, #00e5ff, #5b21b6)' },
  { id: 'medium-bright', swatch: 'linear-gradient(135deg, #7c3aed, #0ea5e9)' },
  { id: 'dark-screen', swatch: 'radial-gradient(circle, #f5f5f5 0%, #1f2937 70%)' },
  { id: 'neon-robot', swatch: 'linear-gradient(135deg, #06b6d4, #a855f7)' },
  { id: 'minimal-play', swatch: 'linear-gradient(135deg, #8b5cf6, #4c1d95)' },
  { id: 'classic-original', swatch: 'linear-gradient(135deg, #ffffff, #111111)' },
]);

export const appIconPicture = (id) => `/app-icons/${id}.png`;

export function readAppIcon() {
  try {
    return globalThis.localStorage?.getItem(APP_ICON_KEY) || DEFAULT_APP_ICON;
  } catch {
    return DEFAULT_APP_ICON;
  }
}

export function storeAppIcon(id) {
  try {
    globalThis.localStorage?.setItem(APP_ICON_KEY, id);
  } catch {
    // the icon still changes for this run
  }
}
