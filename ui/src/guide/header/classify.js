// What a live-TV selection is, and which header tools and toggles it gets.

const LINK_PREFIX = '__plcat_';
const FAVORITES_OF_SOURCE_PREFIX = '__favsrc_';
const PLAYLIST_VIEW_PREFIXES = ['__plindiv_', '__allsrc_pl_', 'playlist:'];

export const SHIFT_LIMIT = 12;

/** The tool buttons in their order; the ones a user may hide are named by these ids. */
export const TOOL_BUTTONS = ['manage-channels', 'refresh-source', 'epg-shift', 'epg-editor', 'playlist-editor',
  'failover-group', 'channel-probe'];

/** Tools whose dialogs this page has; the others stay hidden until theirs exist. */
export const AVAILABLE_TOOLS = new Set(['manage-channels', 'refresh-source', 'epg-shift', 'epg-editor', 'playlist-editor',
  'failover-group', 'channel-probe']);

const isPlaylistSource = (sourceId) => String(sourceId ?? '').startsWith('playlist:');

function kindOf(id, facts) {
  if (id === null) return 'all';
  if (id === '__favorites__') return 'favorites';
  if (id.startsWith(FAVORITES_OF_SOURCE_PREFIX)) return 'favoritesOfSource';
  if (id === '__recent__') return 'recent';
  if (id.startsWith(LINK_PREFIX)) return 'linked';
  if (PLAYLIST_VIEW_PREFIXES.some((prefix) => id.startsWith(prefix))) return 'playlistView';
  if (id.startsWith('__')) return 'special';
  if (facts.isCustomGroup) return 'customGroup';
  return 'category';
}

function sourceIdOf(kind, id, facts) {
  if (kind === 'linked') return facts.link?.playlist_id ?? null;
  if (kind === 'favoritesOfSource') return id.slice(FAVORITES_OF_SOURCE_PREFIX.length) || null;
  if (kind === 'category') return facts.categorySourceId ?? null;
  return null;
}

/**
 * A selection's kind and derived values. `facts`: `isCustomGroup` (the id is
 * in the custom groups table), `link` (the playlist category link row of a
 * linked category), `categorySourceId` (the category's own source) and
 * `channelSourceIds` (the sources of the listed channels).
 */
export function classifyCategory(categoryId, facts = {}) {
  const id = categoryId === null || categoryId === undefined || categoryId === '' ? null : String(categoryId);
  const kind = kindOf(id, facts);
  const sourceId = sourceIdOf(kind, id, facts);
  const sourceCount = new Set((facts.channelSourceIds ?? []).filter((s) => s !== null && s !== undefined).map(String)).size;
  return {
    id,
    kind,
    sourceId: sourceId === null ? null : String(sourceId),
    linkId: kind === 'linked' ? id.slice(LINK_PREFIX.length) : null,
    favorites: kind === 'favorites' || kind === 'favoritesOfSource',
    tool: (kind === 'category' || kind === 'linked') && Boolean(sourceId),
    playlistLike: kind === 'customGroup' || kind === 'linked' || kind === 'playlistView' || isPlaylistSource(sourceId),
    sourceCount,
    multiSource: sourceCount > 1,
  };
}

/** The local-storage key of the show-source toggle the selection offers, or null. */
export function showSourceKey(info, mode = 'normal') {
  if (mode === 'watchlist') return 'showWatchlistPlaylistName';
  if (info.kind === 'favorites') return 'showFavPlaylistName';
  if (info.kind === 'recent') return 'showRecentPlaylistName';
  if (info.favorites) return null;
  if (info.playlistLike) return 'showCustomPlaylistName';
  if (info.multiSource) return 'showCategorySourceName';
  return null;
}

/**
 * The tool buttons shown for a selection, in order. `mode` is "normal",
 * "search" or "watchlist"; `hidden` the user's hidden button ids.
 */
export function toolButtons(info, { hidden = [], mode = 'normal', channelCount = 0, available = AVAILABLE_TOOLS } = {}) {
  const customGroup = info.kind === 'customGroup';
  if (!info.tool && !customGroup && !info.favorites) return [];
  const playlistSource = isPlaylistSource(info.sourceId);
  const applies = {
    'manage-channels': info.tool || customGroup,
    'refresh-source': info.tool && !info.playlistLike && !playlistSource,
    'epg-shift': info.tool && !customGroup && !playlistSource,
    'epg-editor': mode === 'normal' && channelCount > 0,
    'playlist-editor': true,
    'failover-group': true,
    'channel-probe': true,
  };
  return TOOL_BUTTONS.filter((id) => applies[id] && available.has(id) && !hidden.includes(id));
}

/** A shift in hours as the dialog shows it: "0h", "+3h", "-2h". */
export const formatShift = (hours) => `${hours > 0 ? '+' : ''}${hours}h`;

/** A whole number of hours kept within the shift limits. */
export const clampShift = (hours) => Math.max(-SHIFT_LIMIT, Math.min(SHIFT_LIMIT, Math.round(Number(hours) || 0)));

/**
 * How many hour steps a controller request of `delta` hours may move a window
 * starting at `anchorMs`, keeping it within the shift limit of the hour of `nowMs`.
 */
export function windowShiftSteps(anchorMs, hourOfNowMs, delta) {
  const step = Math.trunc(Number(delta) || 0);
  if (step === 0) return 0;
  const offset = Math.round((anchorMs - hourOfNowMs) / 3_600_000);
  const steps = clampShift(offset + step) - offset;
  // A window already past the limit only moves back towards it.
  return Math.sign(steps) === Math.sign(step) ? steps : 0;
}
