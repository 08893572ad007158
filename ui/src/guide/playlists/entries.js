// The rows of the custom playlists manager: the enabled sources and the custom
// playlists, each with what the user added to it, in the order the live-TV
// sidebar lists its owners.

import { loadOwnerOrder } from '../../live/index.js';

export const PLAYLIST_ENTRY_PREFIX = 'playlist:';

/** The tables whose changes the manager's list follows. */
export const OVERVIEW_TABLES = ['custom_playlists', 'playlist_category_links', 'playlist_individual_channels', 'prefs'];

const countsBy = (rows) => new Map(rows.map((row) => [String(row.playlist_id), Number(row.n ?? 0) || 0]));

/**
 * The playlists in their order, the link and hand-added channel counts per
 * owner id (a playlist id or a source id), and the stored owner order (null
 * when none is stored or it cannot be read).
 */
export async function loadPlaylistsOverview(query) {
  const [playlists, links, channels, storedOrder] = await Promise.all([
    query('SELECT playlist_id, name, display_order FROM custom_playlists ORDER BY display_order'),
    query('SELECT playlist_id, COUNT(*) AS n FROM playlist_category_links GROUP BY playlist_id'),
    query('SELECT playlist_id, COUNT(*) AS n FROM playlist_individual_channels GROUP BY playlist_id'),
    loadOwnerOrder(query),
  ]);
  return { playlists, linkCounts: countsBy(links), channelCounts: countsBy(channels), storedOrder };
}

/** Enabled sources first, as the source list gives them, then the playlists as read. */
export function buildEntries({ sources, playlists, linkCounts, channelCounts }) {
  const counted = (ownerId) => ({ links: linkCounts?.get(ownerId) ?? 0, channels: channelCounts?.get(ownerId) ?? 0 });
  return [
    ...(sources ?? [])
      .filter((source) => source?.enabled !== false)
      .map((source) => {
        const ownerId = String(source.id);
        return {
          id: ownerId, kind: 'source', ownerId, name: String(source.name ?? ownerId), type: source.type, ...counted(ownerId),
        };
      }),
    ...(playlists ?? []).map((playlist) => {
      const ownerId = String(playlist.playlist_id);
      return {
        id: `${PLAYLIST_ENTRY_PREFIX}${ownerId}`, kind: 'playlist', ownerId, name: String(playlist.name ?? ''), ...counted(ownerId),
      };
    }),
  ];
}

/**
 * With a stored order, entries by their place in it; those it does not name
 * come after all it names. Equal places go by name.
 */
export function orderEntries(entries, storedOrder) {
  if (!Array.isArray(storedOrder)) return entries;
  const place = new Map();
  storedOrder.forEach((id, index) => {
    if (!place.has(id)) place.set(id, index);
  });
  const rank = (entry) => place.get(entry.id) ?? Number.POSITIVE_INFINITY;
  return [...entries].sort((a, b) => {
    const ra = rank(a);
    const rb = rank(b);
    if (ra !== rb) return ra < rb ? -1 : 1;
    return a.name.localeCompare(b.name);
  });
}

/** The ids with `activeId` moved to where `overId` stands; unchanged when either is missing. */
export function moveEntry(ids, activeId, overId) {
  const from = ids.indexOf(activeId);
  const to = ids.indexOf(overId);
  if (from < 0 || to < 0 || from === to) return ids;
  const next = [...ids];
  next.splice(from, 1);
  next.splice(to, 0, activeId);
  return next;
}

/** Where the drop marker of the entry under a drag shows: below when the dragged one comes from above. */
export function dropSide(ids, activeId, overId) {
  const from = ids.indexOf(activeId);
  const to = ids.indexOf(overId);
  if (from < 0 || to < 0 || from === to) return null;
  return from < to ? 'below' : 'above';
}
