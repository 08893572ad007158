// The widget selection as the app root holds it: which bar widgets are on, in
// which order, and what the add and remove lists offer.

export const RECENT_WIDGET_LIMIT = 10;
export const CUSTOM_PREFIX = 'custom-';
// Layouts of several screens, where neither the bar nor the panel has room.
const CROWDED_LAYOUTS = new Set(['sbs', 'bigbottom', '2x2']);

export const isCrowdedLayout = (layout) => CROWDED_LAYOUTS.has(layout);

/** Whether an item is on demand rather than live: its stream id is "vod" or a recording's. */
export const isOnDemandItem = (channel) => channel?.stream_id === 'vod'
  || String(channel?.stream_id ?? '').startsWith('recording_');

/** The active bar widgets' keys before sorting. */
export function activeBarKeys(choices) {
  const keys = [];
  if (choices.recentLimit) keys.push('recent');
  if (choices.favorites) keys.push('favorites');
  if (choices.whatsNext) keys.push('whats-next');
  for (const id of choices.customGroupIds ?? []) keys.push(`${CUSTOM_PREFIX}${id}`);
  return keys;
}

/** The bar's order: by place in `order`, keys not in it last, ties as `keys` has them. */
export function orderBarKeys(keys, order = []) {
  const rank = (key) => {
    const at = order.indexOf(key);
    return at === -1 ? Number.MAX_SAFE_INTEGER : at;
  };
  return [...keys].sort((a, b) => rank(a) - rank(b));
}

/** The bar after swapping a widget with its neighbour (-1 left, +1 right); null at either end. */
export function moveBarKey(keys, key, direction) {
  const at = keys.indexOf(key);
  const to = at + direction;
  if (at === -1 || to < 0 || to >= keys.length) return null;
  const next = [...keys];
  [next[at], next[to]] = [next[to], next[at]];
  return next;
}

/** Whether the bar shows: a widget on, not picture-in-picture, a live item, a layout with room. */
export const barShown = ({ keys, pipMode, onDemand, layout }) => keys.length > 0 && !pipMode && !onDemand
  && !isCrowdedLayout(layout);

/** Whether the add and remove panel shows: the bare player with nothing playing and no error. */
export const panelShown = ({ activeView, playing, error, layout }) => activeView === 'none' && !playing && !error
  && !isCrowdedLayout(layout);

/**
 * The panel's and the menu's two lists: `active` entries {id, groupId?, mode?} and the `add` ids, in their order.
 * Ids: "sports", "sidebar", "recent", "favorites", "whats-next", "custom"; adds "sports-autohide" and
 * "sports-persistent" for the ticker's two modes.
 */
export function widgetLists(choices) {
  const active = [];
  if (choices.sportsOverlay) active.push({ id: 'sports', mode: choices.sportsOverlay });
  if (choices.sportsLiveSidebar) active.push({ id: 'sidebar' });
  if (choices.recentLimit) active.push({ id: 'recent' });
  if (choices.favorites) active.push({ id: 'favorites' });
  if (choices.whatsNext) active.push({ id: 'whats-next' });
  for (const groupId of choices.customGroupIds ?? []) active.push({ id: 'custom', groupId });
  const add = [];
  if (choices.sportsOverlay !== 'autohide') add.push('sports-autohide');
  if (choices.sportsOverlay !== 'persistent') add.push('sports-persistent');
  if (!choices.sportsLiveSidebar) add.push('sidebar');
  if (!choices.recentLimit) add.push('recent');
  if (!choices.favorites) add.push('favorites');
  if (!choices.whatsNext) add.push('whats-next');
  add.push('custom');
  return { active, add };
}

/** The choice change (name, value) an add id stands for; "custom" opens the group picker instead. */
export function addChoice(id) {
  if (id === 'sports-autohide') return ['sportsOverlay', 'autohide'];
  if (id === 'sports-persistent') return ['sportsOverlay', 'persistent'];
  if (id === 'sidebar') return ['sportsLiveSidebar', true];
  if (id === 'recent') return ['recentLimit', RECENT_WIDGET_LIMIT];
  if (id === 'favorites') return ['favorites', true];
  if (id === 'whats-next') return ['whatsNext', true];
  return null;
}

/** The choice change that removes an active entry. */
export function removeChoice(entry, choices) {
  if (entry.id === 'sports') return ['sportsOverlay', null];
  if (entry.id === 'sidebar') return ['sportsLiveSidebar', false];
  if (entry.id === 'recent') return ['recentLimit', null];
  if (entry.id === 'favorites') return ['favorites', false];
  if (entry.id === 'whats-next') return ['whatsNext', false];
  return ['customGroupIds', (choices.customGroupIds ?? []).filter((id) => id !== entry.groupId)];
}

/** The group list after adding one; the same list when it is already there. */
export const withCustomGroup = (ids, groupId) => (ids.includes(groupId) ? ids : [...ids, groupId]);
