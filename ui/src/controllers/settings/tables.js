// The tables of the Controllers settings screen: which buttons it lists, the
// actions they can take, the chord grid and the calibration steps.

const freezeAll = (rows) => Object.freeze(rows.map((row) => Object.freeze(row)));

export const MAPPABLE_BUTTONS = freezeAll([
  ['south', 'face'], ['east', 'face'], ['west', 'face'], ['north', 'face'],
  ['dpad_up', 'dpad'], ['dpad_down', 'dpad'], ['dpad_left', 'dpad'], ['dpad_right', 'dpad'],
  ['left_bumper', 'shoulders'], ['right_bumper', 'shoulders'], ['left_trigger', 'shoulders'], ['right_trigger', 'shoulders'],
  ['left_stick_click', 'thumbsticks'], ['right_stick_click', 'thumbsticks'],
  ['start', 'menu'], ['select', 'menu'],
].map(([button, group]) => ({ button, group })));

export const CONTROLLER_ACTIONS = Object.freeze([
  'select', 'back', 'nav_up', 'nav_down', 'nav_left', 'nav_right', 'play_pause', 'seek_forward', 'seek_backward',
  'next_channel', 'prev_channel', 'epg_shift_forward', 'epg_shift_backward', 'toggle_fullscreen', 'toggle_mute',
  'volume_up', 'volume_down', 'search', 'subtitles', 'toggle_livetv', 'toggle_nuvio', 'toggle_stremio',
  'toggle_transparent_overlay', 'toggle_overlay', 'toggle_live_game_sidebar', 'open_movies', 'open_series',
  'open_sports', 'open_settings', 'none',
]);

export const CHORD_MODIFIERS = Object.freeze(['left_bumper', 'right_bumper', 'left_trigger', 'right_trigger']);
export const CHORD_BUTTONS = Object.freeze(['south', 'east', 'west', 'north', 'dpad_up', 'dpad_down', 'dpad_left', 'dpad_right']);

export const chordKey = (modifier, button) => `${modifier}+${button}`;

// The calibration prompts are fixed English, like the pads' own labels.
export const REMAP_STEPS = freezeAll([
  ['south', 'A / Cross (Bottom Button)', 'Press the bottom face button'],
  ['east', 'B / Circle (Right Button)', 'Press the right face button'],
  ['west', 'X / Square (Left Button)', 'Press the left face button'],
  ['north', 'Y / Triangle (Top Button)', 'Press the top face button'],
  ['dpad_up', 'D-Pad Up', 'Press Directional Pad Up'],
  ['dpad_down', 'D-Pad Down', 'Press Directional Pad Down'],
  ['dpad_left', 'D-Pad Left', 'Press Directional Pad Left'],
  ['dpad_right', 'D-Pad Right', 'Press Directional Pad Right'],
  ['left_bumper', 'LB / L1 (Left Bumper)', 'Press Left Shoulder Bumper'],
  ['right_bumper', 'RB / R1 (Right Bumper)', 'Press Right Shoulder Bumper'],
  ['left_trigger', 'LT / L2 (Left Trigger)', 'Press Left Trigger'],
  ['right_trigger', 'RT / R2 (Right Trigger)', 'Press Right Trigger'],
  ['left_stick_click', 'L3 (Left Stick Click)', 'Press Left Thumbstick Inward'],
  ['right_stick_click', 'R3 (Right Stick Click)', 'Press Right Thumbstick Inward'],
  ['start', 'Start / Menu / Options', 'Press the Start or Menu button'],
  ['select', 'Select / Back / Share', 'Press the Select or Back button'],
].map(([button, name, instruction]) => ({ button, name, instruction })));

// Older settings files name the guide toggle by its former action name.
const RENAMED_ACTIONS = { toggle_guide: 'toggle_livetv' };

/** The action a list shows for a stored value: the stored one, else the default, else "none". */
export function shownAction(stored, fallback) {
  const value = typeof stored === 'string' && stored !== '' ? stored : fallback;
  if (typeof value !== 'string' || value === '') return 'none';
  return RENAMED_ACTIONS[value] ?? value;
}
