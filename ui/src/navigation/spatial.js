// The one entry of every navigation command, and the controller action table.
import { sendJellyfinNav } from './jellyfin.js';
import { moveFocus } from './move.js';
import { goBack, selectFocused } from './activate.js';
import { navState, setLastNavSource } from './state.js';

const DIRECTIONS = new Set(['up', 'down', 'left', 'right']);

/** Runs "up", "down", "left", "right", "select" or "back"; answers whether it was handled. */
export function spatialNavigate(command) {
  window.dispatchEvent(new CustomEvent('kemra:spatial-activity'));
  if (navState.jellyfinFrame) {
    sendJellyfinNav(command);
    return true;
  }
  if (DIRECTIONS.has(command)) return moveFocus(command);
  if (command === 'select') return selectFocused();
  if (command === 'back') return goBack();
  return false;
}

const event = (name, detail) => () => window.dispatchEvent(new CustomEvent(name, detail === undefined ? undefined : { detail }));
const view = (name) => event('kemra:navigate-view', { view: name });
const navigate = (command) => () => spatialNavigate(command);

export const CONTROLLER_ACTIONS = Object.freeze({
  select: navigate('select'),
  back: navigate('back'),
  nav_up: navigate('up'),
  nav_down: navigate('down'),
  nav_left: navigate('left'),
  nav_right: navigate('right'),
  play_pause: event('kemra:gamepad-play-pause'),
  seek_forward: event('kemra:gamepad-seek', { delta: 10 }),
  seek_backward: event('kemra:gamepad-seek', { delta: -10 }),
  seek_forward_30: event('kemra:gamepad-seek', { delta: 30 }),
  seek_backward_30: event('kemra:gamepad-seek', { delta: -30 }),
  next_channel: event('kemra:gamepad-channel-step', { step: 1 }),
  prev_channel: event('kemra:gamepad-channel-step', { step: -1 }),
  epg_shift_forward: event('kemra:gamepad-epg-shift', { delta: 1 }),
  epg_shift_backward: event('kemra:gamepad-epg-shift', { delta: -1 }),
  toggle_fullscreen: event('kemra:gamepad-toggle-fullscreen'),
  toggle_mute: event('kemra:gamepad-toggle-mute'),
  volume_up: event('kemra:gamepad-volume-step', { delta: 5 }),
  volume_down: event('kemra:gamepad-volume-step', { delta: -5 }),
  search: event('kemra:gamepad-open-search'),
  subtitles: event('kemra:gamepad-open-subtitles'),
  toggle_livetv: view('livetv'),
  toggle_guide: view('livetv'),
  toggle_nuvio: view('nuvio'),
  toggle_stremio: view('stremio'),
  open_movies: view('movies'),
  open_series: view('series'),
  open_sports: view('sports'),
  open_settings: view('settings'),
  toggle_transparent_overlay: event('kemra:gamepad-toggle-transparent-guide'),
  open_sections: event('kemra:gamepad-toggle-transparent-guide'),
  toggle_sections: event('kemra:gamepad-toggle-transparent-guide'),
  toggle_overlay: event('kemra:gamepad-toggle-overlay'),
  toggle_live_game_sidebar: event('kemra:gamepad-toggle-live-game-sidebar'),
});

/** Performs a controller action by name; unknown names do nothing. */
export function dispatchControllerAction(action) {
  setLastNavSource('controller');
  const perform = Object.hasOwn(CONTROLLER_ACTIONS, action) ? CONTROLLER_ACTIONS[action] : null;
  perform?.();
}
