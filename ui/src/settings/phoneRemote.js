// The phone remote's vocabularies: the skins, the tabs and the actions a
// layout (`phoneRemoteConfig`) refers to. The layout's default and its merge
// live with the other settings defaults.
export { DEFAULT_PHONE_REMOTE_CONFIG } from './defaults.js';
export { loadPhoneRemoteConfig, mergePhoneRemoteConfig } from './normalize.js';

const skin = (id, name, description, preview, accent, second) => Object.freeze({ id, name, description, preview, accent, second });

export const PHONE_REMOTE_SKINS = Object.freeze([
  skin('modern', 'Modern Glass', 'Sleek dark glassmorphism with cyan and violet gradients', 'linear-gradient(135deg, #07090e 0%, #0f172a 100%)', '#38bdf8', '#818cf8'),
  skin('oled', 'OLED Pure Black', 'Pitch-black background with high-contrast crisp borders', '#000000', '#00e5ff', '#ffffff'),
  skin('cyberpunk', 'Cyberpunk Neon', 'Electric magenta and cyan neon glow on dark obsidian', 'linear-gradient(135deg, #0d0614 0%, #1a052e 100%)', '#ff007f', '#00f0ff'),
  skin('midnight', 'Midnight Navy', 'Deep royal navy and metallic sapphire glow', 'linear-gradient(135deg, #060e1e 0%, #0a1931 100%)', '#38bdf8', '#60a5fa'),
  skin('sunset', 'Sunset Ember', 'Warm crimson, amber orange, and dusk purple gradients', 'linear-gradient(135deg, #180814 0%, #2a0818 100%)', '#f97316', '#e11d48'),
  skin('forest', 'Emerald Matrix', 'Dark pine glass with vibrant emerald and mint neon', 'linear-gradient(135deg, #05140d 0%, #0a2418 100%)', '#10b981', '#34d399'),
  skin('crimson', 'Crimson Titanium', 'Deep titanium black with fiery ruby accents', 'linear-gradient(135deg, #120407 0%, #1f080c 100%)', '#ef4444', '#f43f5e'),
  skin('retro', 'Retro Arcade', 'Matte charcoal body with classic colorful arcade buttons', '#18191f', '#f59e0b', '#3b82f6'),
]);

const tab = (id, label, description, icon) => Object.freeze({ id, label, description, icon });

export const PHONE_REMOTE_TABS = Object.freeze([
  tab('remote', 'Remote', 'Core D-pad dial and playback control', 'gamepad'),
  tab('guide', 'Live Guide', 'Interactive channel categories and EPG tree', 'tv'),
  tab('sports', 'Sports', 'Live scores and upcoming game streams', 'trophy'),
  tab('multiview', 'Multiview', 'Screen layout switcher and slot picker', 'grid'),
  tab('destinations', 'Destinations', 'Quick jump to all sections of KEMRA', 'compass'),
]);

export const PHONE_REMOTE_ACTION_CATEGORIES = Object.freeze(['navigation', 'destinations', 'display', 'playback', 'audio']);

const action = (id, label, shortLabel, category, icon) => Object.freeze({ id, label, shortLabel, category, icon });

export const PHONE_REMOTE_ACTIONS = Object.freeze([
  action('back', 'Back / Return', 'Back', 'navigation', 'arrow-left'),
  action('open_sections', 'App Destinations Menu', 'Open', 'destinations', 'grid'),
  action('toggle_fullscreen', 'Toggle Fullscreen', 'Screen', 'display', 'maximize'),
  action('toggle_live_game_sidebar', 'Live Games Sidebar', 'Games', 'navigation', 'trophy'),
  action('search', 'Search Modal', 'Search', 'navigation', 'search'),
  action('subtitles', 'Subtitles Selection', 'Subs', 'display', 'message-square'),
  action('toggle_overlay', 'Channel Info Overlay', 'Info', 'display', 'info'),
  action('toggle_transparent_overlay', 'Transparent Quick Guide', 'Guide', 'display', 'layers'),
  action('play_pause', 'Play / Pause', 'Play', 'playback', 'play'),
  action('seek_backward', 'Rewind 10 Seconds', '-10s', 'playback', 'rewind'),
  action('seek_forward', 'Forward 10 Seconds', '+10s', 'playback', 'fast-forward'),
  action('seek_backward_30', 'Rewind 30 Seconds', '-30s', 'playback', 'rotate-ccw'),
  action('seek_forward_30', 'Forward 30 Seconds', '+30s', 'playback', 'rotate-cw'),
  action('toggle_mute', 'Toggle Mute', 'Mute', 'audio', 'volume-x'),
  action('volume_up', 'Volume Up (+5%)', 'Vol +', 'audio', 'volume-2'),
  action('volume_down', 'Volume Down (-5%)', 'Vol -', 'audio', 'volume-1'),
  action('next_channel', 'Next Channel', 'CH +', 'navigation', 'chevron-up'),
  action('prev_channel', 'Previous Channel', 'CH -', 'navigation', 'chevron-down'),
  action('epg_shift_forward', 'EPG Shift Forward (+2h)', 'EPG +2h', 'navigation', 'arrow-right'),
  action('epg_shift_backward', 'EPG Shift Backward (-2h)', 'EPG -2h', 'navigation', 'arrow-left'),
  action('toggle_livetv', 'Jump to Live TV', 'Live TV', 'destinations', 'tv'),
  action('open_movies', 'Jump to Movies', 'Movies', 'destinations', 'film'),
  action('open_series', 'Jump to TV Series', 'Series', 'destinations', 'tv'),
  action('open_sports', 'Jump to Sports', 'Sports', 'destinations', 'activity'),
  action('toggle_stremio', 'Jump to Stremio', 'Stremio', 'destinations', 'play-circle'),
  action('toggle_nuvio', 'Jump to Nuvio', 'Nuvio', 'destinations', 'cloud'),
  action('open_settings', 'Jump to Settings', 'Settings', 'destinations', 'settings'),
]);

// What a controller's D-pad and confirm button do: moving the focus, not an action of the catalogue.
export const FOCUS_MOVES = Object.freeze(['select', 'nav_up', 'nav_down', 'nav_left', 'nav_right']);

export const findPhoneRemoteAction = (id) => PHONE_REMOTE_ACTIONS.find((entry) => entry.id === id) ?? null;
