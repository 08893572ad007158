// The one door a phone's layout passes before it reaches the settings store: a paired phone is trusted to drive
// the desktop, not to write arbitrary data into the settings file that every other phone then receives.
import { PHONE_REMOTE_ACTIONS, PHONE_REMOTE_SKINS, PHONE_REMOTE_TABS } from '../settings/phoneRemote.js';

const SKINS = new Set(PHONE_REMOTE_SKINS.map((entry) => entry.id));
const TABS = new Set(PHONE_REMOTE_TABS.map((entry) => entry.id));
const KNOWN_ACTIONS = new Set([...PHONE_REMOTE_ACTIONS.map((entry) => entry.id), 'none', 'toggle_sections']);
// An action the desktop table does not name still travels (the phone shows its id), within a plain shape.
const ACTION_SHAPE = /^[a-z0-9_]{1,40}$/;
const BUTTON_SIZES = new Set(['compact', 'normal', 'large']);
const CENTER_SIZES = new Set(['compact', 'normal', 'large', 'expanded']);
const CORNERS = ['topLeft', 'topRight', 'bottomLeft', 'bottomRight'];
const CENTERS = ['top', 'bottom'];
const LAYOUT_FLAGS = ['showNowPlaying', 'showSearch', 'showVolumeRocker', 'showChannelRocker', 'showCenterStack', 'showQuickActions'];
export const MAX_LABEL_LENGTH = 32;
export const MAX_QUICK_ACTIONS = PHONE_REMOTE_ACTIONS.length;

const isPlainObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value)
  && (Object.getPrototypeOf(value) === Object.prototype || Object.getPrototypeOf(value) === null);
const own = (object, key) => Object.prototype.hasOwnProperty.call(object, key);
const actionOf = (value) => (typeof value === 'string' && (KNOWN_ACTIONS.has(value) || ACTION_SHAPE.test(value)) ? value : undefined);
const labelOf = (value) => (typeof value === 'string' && value.length <= MAX_LABEL_LENGTH ? value : undefined);
const flagOf = (value) => (typeof value === 'boolean' ? value : undefined);

// Only the named keys are read, each checked; a field that fails is left out and the rest kept.
function pick(source, checks) {
  const result = {};
  for (const [key, check] of Object.entries(checks)) {
    if (!own(source, key)) continue;
    const value = check(source[key]);
    if (value !== undefined) result[key] = value;
  }
  return result;
}

function buttonOf(value) {
  if (!isPlainObject(value)) return undefined;
  const button = pick(value, { enabled: flagOf, action: actionOf, customLabel: labelOf, label: labelOf });
  return Object.keys(button).length > 0 ? button : undefined;
}

function groupOf(value, keys, extra = {}) {
  if (!isPlainObject(value)) return undefined;
  const group = pick(value, { ...Object.fromEntries(keys.map((key) => [key, buttonOf])), ...extra });
  return Object.keys(group).length > 0 ? group : undefined;
}

function tabsOf(value) {
  if (!Array.isArray(value) || !value.every((id) => TABS.has(id))) return undefined;
  return [...new Set(value)];
}

function quickActionsOf(value) {
  if (!Array.isArray(value)) return undefined;
  const list = [...new Set(value.map(actionOf).filter((id) => id !== undefined && id !== 'none'))];
  return list.length <= MAX_QUICK_ACTIONS ? list : undefined;
}

function layoutOf(value) {
  if (!isPlainObject(value)) return undefined;
  const layout = pick(value, {
    ...Object.fromEntries(LAYOUT_FLAGS.map((key) => [key, flagOf])),
    buttonSize: (size) => (BUTTON_SIZES.has(size) ? size : undefined),
    defaultTab: (tab) => (TABS.has(tab) ? tab : undefined),
  });
  return Object.keys(layout).length > 0 ? layout : undefined;
}

/**
 * A phone's layout record reduced to what the settings may hold: known keys only, ids from their tables, sizes
 * from their lists, booleans, short labels and a bounded list of quick actions. Answers null for a value that is no
 * record at all; otherwise a fresh plain object (possibly empty) fit for `setPhoneRemoteConfig`.
 */
export function normalizeRemoteConfig(config) {
  if (!isPlainObject(config)) return null;
  return pick(config, {
    skin: (skin) => (SKINS.has(skin) ? skin : undefined),
    enabledTabs: tabsOf,
    cornerButtons: (value) => groupOf(value, CORNERS),
    centerButtons: (value) => groupOf(value, CENTERS, { size: (size) => (CENTER_SIZES.has(size) ? size : undefined) }),
    quickActions: quickActionsOf,
    layout: layoutOf,
  });
}
