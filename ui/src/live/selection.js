// How the strip's rows relate to the live-TV selection: which row shows it,
// and which owners and folder must open for that row to exist.

export const ALL_CHANNELS = null;
export const FAVORITES = '__favorites__';
export const WATCHLIST = '__watchlist__';
export const RECENT = '__recent__';

const PLAYLIST_ALL = '__allsrc_pl_';
const SOURCE_ALL = '__allsrc_';
const SOURCE_FAVORITES = '__favsrc_';
const INDIVIDUAL = '__plindiv_';
const LINK = '__plcat_';
const NOTHING_TO_OPEN = new Set(['__all__', FAVORITES, WATCHLIST, RECENT]);

export const linkSelection = (linkId) => `${LINK}${linkId}`;

/** Whether a row stands for the selection. */
export function rowShowsSelection(row, selection) {
  if (selection === null || selection === undefined) return false;
  if (row.type === 'category') return row.categoryId === selection;
  if (row.type === 'link') return linkSelection(row.linkId) === selection;
  if (row.type === 'special') return row.key === selection;
  return false;
}

/** Whether the selection is something of this custom playlist (its all-channels, individual or link entries). */
export function selectionInPlaylist(selection, playlistId, links) {
  if (typeof selection !== 'string') return false;
  if (selection === `${PLAYLIST_ALL}${playlistId}` || selection === `${INDIVIDUAL}${playlistId}`) return true;
  if (!selection.startsWith(LINK)) return false;
  const linkId = selection.slice(LINK.length);
  return (links ?? []).some((link) => String(link.id) === linkId && link.playlist_id === playlistId);
}

/**
 * What must open for the selection's row to be listed: { sources, playlists,
 * folders } (folder keys are owner ":" folder id); nothing for the fixed
 * entries; null while the data that tells is not there yet.
 */
export function revealTargets(selection, { groups = [], playlists = [], links = [], customGroups = [] }) {
  const none = { sources: [], playlists: [], folders: [] };
  if (selection === null || selection === undefined || NOTHING_TO_OPEN.has(selection)) return none;
  const isPlaylist = (id) => playlists.some((playlist) => playlist.playlist_id === id);
  const owner = (id) => (isPlaylist(id) ? { ...none, playlists: [id] } : { ...none, sources: [id] });
  if (selection.startsWith(PLAYLIST_ALL)) return { ...none, playlists: [selection.slice(PLAYLIST_ALL.length)] };
  if (selection.startsWith(SOURCE_ALL)) return { ...none, sources: [selection.slice(SOURCE_ALL.length)] };
  if (selection.startsWith(SOURCE_FAVORITES)) return { ...none, sources: [selection.slice(SOURCE_FAVORITES.length)] };
  if (selection.startsWith(INDIVIDUAL)) return owner(selection.slice(INDIVIDUAL.length));
  if (selection.startsWith(LINK)) {
    const linkId = selection.slice(LINK.length);
    const link = links.find((entry) => String(entry.id) === linkId);
    if (!link) return null;
    const opened = owner(link.playlist_id);
    return link.folder_id ? { ...opened, folders: [`${link.playlist_id}:${link.folder_id}`] } : opened;
  }
  if (customGroups.some((group) => group.group_id === selection)) return none;
  for (const group of groups) {
    const category = group.categories?.find((entry) => entry.category_id === selection);
    if (!category) continue;
    return {
      ...none,
      sources: [group.sourceId],
      folders: category.folder_id ? [`${group.sourceId}:${category.folder_id}`] : [],
    };
  }
  return null;
}
