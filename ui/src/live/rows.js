// The live-TV sidebar's data: which owners (sources and custom playlists) and
// rows it lists, their counts and order, the keys pins and expansion are kept
// under, and the rows that stay stuck at the top while the list scrolls.
// Pure functions over plain values: the view reads the library and storage
// and hands everything in.

import i18n from '../i18n/index.js';
import { OWNER_ORDER_PREF, SORT_OVERRIDES_KEY } from '../library/access/playlists.js';

export { OWNER_ORDER_PREF, SORT_OVERRIDES_KEY };

export const PINNED_CATEGORIES_KEY = 'kemra:pinnedCategories';
export const PINNED_FOLDERS_KEY = 'kemra:pinnedFolders';
export const EXPANDED_SOURCES_KEY = 'kemra:expandedSources';
export const EXPANDED_PLAYLISTS_KEY = 'kemra:expandedPlaylists';

const PLAYLIST_PREFIX = 'playlist:';
const LINK_PREFIX = 'link:';
const CUSTOM_SOURCE = 'custom';

const HEADER_HEIGHT = 40;
const FOLDER_HEIGHT = 34;
const ITEM_HEIGHT = 38;

const HEADER_LEVEL = 100;
const PINNED_LEVEL = 99;
const PINNED_FOLDER_LEVEL = 96;
const FOLDER_LEVEL = 95;
const PINNED_IN_FOLDER_LEVEL = 90;

const asSet = (list) => (list instanceof Set ? list : new Set(list ?? []));
const orderOf = (item) => Number(item.displayOrder ?? item.display_order ?? 0) || 0;
const nameOf = (item) => String(item.name ?? '');
const isBlank = (value) => value === null || value === undefined || value === '';

/**
 * Category ids from an array, a JSON array text or a comma-separated text
 * (parts trimmed, empty ones dropped); any other value is a list of itself.
 */
export function parseCategoryIds(value) {
  if (Array.isArray(value)) return value.map(String);
  if (value === null || value === undefined) return [];
  if (typeof value !== 'string') return [String(value)];
  const text = value.trim();
  if (text.startsWith('[')) {
    try {
      const list = JSON.parse(text);
      if (Array.isArray(list)) return list.map(String);
    } catch {
      // not JSON after all: read it as a comma-separated text
    }
  }
  return text.split(',').map((part) => part.trim()).filter(Boolean);
}

/** A stored JSON array as strings; missing, unreadable or not a list reads as empty. */
export function readStoredStringList(key, storage = window.localStorage) {
  try {
    const list = JSON.parse(storage?.getItem(key) ?? '[]');
    return Array.isArray(list) ? list.map(String) : [];
  } catch {
    return [];
  }
}

/** An owner the user ordered by hand keeps that order even when alphabetical order is chosen. */
export function isAlphabeticalFor(ownerId, categorySortOrder, customizedOwners) {
  return categorySortOrder === 'alphabetical' && !asSet(customizedOwners).has(ownerId);
}

/** Items { id, name, displayOrder }; a link's id is "link:" + its id. Pinned entries first. */
export function compareCategories(a, b, { ownerId, pinnedCategories, alphabetical }) {
  const pins = asSet(pinnedCategories);
  const aPinned = pins.has(`${ownerId}:${a.id}`);
  const bPinned = pins.has(`${ownerId}:${b.id}`);
  if (aPinned !== bPinned) return aPinned ? -1 : 1;
  if (alphabetical) return nameOf(a).localeCompare(nameOf(b));
  return orderOf(a) - orderOf(b) || nameOf(a).localeCompare(nameOf(b));
}

/** The links of a custom playlist: by name, or by their order alone. */
export function compareLinks(a, b, { alphabetical }) {
  if (alphabetical) return nameOf(a).localeCompare(nameOf(b));
  return orderOf(a) - orderOf(b);
}

/** Folders { folder_id, display_order }: pinned first, then by order. */
export function compareFolders(a, b, { ownerId, pinnedFolders }) {
  const pins = asSet(pinnedFolders);
  const aPinned = pins.has(`${ownerId}:${a.folder_id}`);
  const bPinned = pins.has(`${ownerId}:${b.folder_id}`);
  if (aPinned !== bPinned) return aPinned ? -1 : 1;
  return orderOf(a) - orderOf(b);
}

/** Per playlist the number of hand-placed channels, and of those placed in no category. */
export function individualCounts(rows) {
  const counts = new Map();
  for (const row of rows ?? []) {
    const entry = counts.get(row.playlist_id) ?? { total: 0, flat: 0 };
    entry.total += 1;
    if (isBlank(row.parent_category_id)) entry.flat += 1;
    counts.set(row.playlist_id, entry);
  }
  return counts;
}

/**
 * Channels placed by hand into a category, counted under owner ":" parent,
 * except those the category holds anyway. A link that has no count of its own
 * takes that of the category it shows.
 */
export function manualCategoryCounts(rows, links) {
  const linksById = new Map((links ?? []).map((link) => [String(link.id), link]));
  const counts = new Map();
  for (const row of rows ?? []) {
    const parent = row.parent_category_id;
    if (isBlank(parent)) continue;
    let targetSource = row.playlist_id;
    let targetCategory = parent;
    if (parent.startsWith(LINK_PREFIX)) {
      const link = linksById.get(parent.slice(LINK_PREFIX.length));
      targetSource = link?.source_id;
      targetCategory = link?.category_id;
    }
    const natural =
      targetSource !== CUSTOM_SOURCE &&
      !isBlank(row.channel_source_id) &&
      row.channel_source_id === targetSource &&
      parseCategoryIds(row.channel_category_ids).includes(String(targetCategory));
    if (natural) continue;
    const key = `${row.playlist_id}:${parent}`;
    counts.set(key, (counts.get(key) ?? 0) + 1);
  }
  for (const link of links ?? []) {
    const key = `${link.playlist_id}:${LINK_PREFIX}${link.id}`;
    if (counts.has(key)) continue;
    const borrowed = counts.get(`${link.source_id}:${link.category_id}`) ?? 0;
    if (borrowed > 0) counts.set(key, borrowed);
  }
  return counts;
}

const mapGet = (map, key) => map?.get?.(key);

/** Places an owner's sorted items into its folders; folders come before the loose items. */
function appendFolderRows(out, { ownerId, items, folders, pinnedFolders, expandedFolders, searching }) {
  const ownFolders = folders
    .filter((folder) => folder.playlist_id === ownerId)
    .sort((a, b) => compareFolders(a, b, { ownerId, pinnedFolders }));
  const byFolder = new Map(ownFolders.map((folder) => [folder.folder_id, []]));
  const loose = [];
  for (const item of items) {
    const bucket = item.row.folderId !== null ? byFolder.get(item.row.folderId) : undefined;
    (bucket ?? loose).push(item);
  }
  for (const folder of ownFolders) {
    const inside = byFolder.get(folder.folder_id);
    if (searching && inside.length === 0) continue;
    const key = `${ownerId}:${folder.folder_id}`;
    const expanded = Boolean(expandedFolders?.[key]) || searching;
    out.push({
      type: 'folder',
      key,
      ownerId,
      folderId: folder.folder_id,
      name: folder.name,
      count: inside.reduce((sum, item) => sum + item.row.count, 0),
      expanded,
      pinned: pinnedFolders.has(key),
    });
    if (expanded) for (const item of inside) out.push({ ...item.row, folderChild: true });
  }
  for (const item of loose) out.push({ ...item.row, folderChild: false });
}

const special = (key, ownerId, kind, count) => ({ type: 'special', key, ownerId, kind, count });

/**
 * The flat row list of the sidebar: every owner's header and, when it is
 * open, its special entries, folders, categories and links.
 */
export function buildSidebarRows(input) {
  const {
    groups = [],
    playlists = [],
    links = [],
    folders = [],
    categoryNames,
    individualCounts: individual,
    manualCounts,
    sourceNames,
    favoriteCounts,
    ownerOrder,
    expandedSources,
    expandedPlaylists,
    expandedFolders,
    searchText,
    categorySortOrder,
    customizedOwners,
    favoritesMode,
    includeAllChannelsToPlaylist,
  } = input;
  const pinnedCategories = asSet(input.pinnedCategories);
  const pinnedFolders = asSet(input.pinnedFolders);
  const customized = asSet(customizedOwners);
  const searching = String(searchText ?? '').trim() !== '';

  const channelCounts = new Map();
  for (const group of groups) {
    for (const category of group.categories ?? []) {
      channelCounts.set(category.category_id, Number(category.channelCount ?? 0));
    }
  }
  const manual = (key) => Number(mapGet(manualCounts, key) ?? 0);
  const individualOf = (ownerId) => mapGet(individual, ownerId) ?? { total: 0, flat: 0 };
  const linksOf = (ownerId) => links.filter((link) => link.playlist_id === ownerId);

  const linkItem = (ownerId, link) => {
    const key = `${ownerId}:${LINK_PREFIX}${link.id}`;
    const name = link.custom_name || mapGet(categoryNames, link.category_id) || String(link.category_id);
    return {
      id: `${LINK_PREFIX}${link.id}`,
      name,
      displayOrder: link.display_order,
      row: {
        type: 'link',
        key,
        playlistId: ownerId,
        linkId: link.id,
        categoryId: link.category_id,
        name,
        count: (channelCounts.get(link.category_id) ?? 0) + manual(key),
        pinned: pinnedCategories.has(key),
        folderChild: false,
        folderId: isBlank(link.folder_id) ? null : link.folder_id,
      },
    };
  };

  const categoryItem = (ownerId, category) => {
    const key = `${ownerId}:${category.category_id}`;
    const name = category.alias || category.category_name;
    return {
      id: category.category_id,
      name,
      displayOrder: category.display_order,
      row: {
        type: 'category',
        key,
        sourceId: ownerId,
        categoryId: category.category_id,
        name,
        count: Number(category.channelCount ?? 0) + manual(key),
        pinned: pinnedCategories.has(key),
        folderChild: false,
        folderId: isBlank(category.folder_id) ? null : category.folder_id,
      },
    };
  };

  const linkedChannels = (ownedLinks) =>
    ownedLinks.reduce((sum, link) => sum + (channelCounts.get(link.category_id) ?? 0), 0);

  const owners = [
    ...groups.map((group) => ({
      kind: 'source',
      id: group.sourceId,
      orderId: group.sourceId,
      name: sourceNames ? mapGet(sourceNames, group.sourceId) ?? group.sourceId : i18n.t('live:sourceLoading'),
      expanded: Boolean(expandedSources?.[group.sourceId]) || searching,
      group,
    })),
    ...playlists.map((playlist) => ({
      kind: 'playlist',
      id: playlist.playlist_id,
      orderId: `${PLAYLIST_PREFIX}${playlist.playlist_id}`,
      name: playlist.name,
      expanded: Boolean(expandedPlaylists?.[playlist.playlist_id]),
    })),
  ];
  if (Array.isArray(ownerOrder)) {
    const place = new Map(ownerOrder.map((id, index) => [id, index]));
    const rank = (owner) => place.get(owner.orderId) ?? Number.POSITIVE_INFINITY;
    owners.sort((a, b) => {
      const ra = rank(a);
      const rb = rank(b);
      if (ra !== rb) return ra < rb ? -1 : 1;
      return String(a.name).localeCompare(String(b.name));
    });
  }

  const out = [];
  for (const owner of owners) {
    const ownerId = owner.id;
    const ownedLinks = linksOf(ownerId);
    const counts = individualOf(ownerId);
    const alphabetical = isAlphabeticalFor(ownerId, categorySortOrder, customized);
    const layout = (items) =>
      appendFolderRows(out, { ownerId, items, folders, pinnedFolders, expandedFolders, searching });

    if (owner.kind === 'source') {
      const categories = owner.group.categories ?? [];
      const count =
        categories.reduce((sum, category) => sum + Number(category.channelCount ?? 0), 0) +
        linkedChannels(ownedLinks) +
        counts.total;
      out.push({ type: 'source', key: ownerId, sourceId: ownerId, name: owner.name, count, expanded: owner.expanded });
      if (!owner.expanded) continue;
      if (includeAllChannelsToPlaylist) out.push(special(`__allsrc_${ownerId}`, ownerId, 'allChannels', count));
      const favorites = Number(mapGet(favoriteCounts, ownerId) ?? 0);
      if ((favoritesMode === 'perSource' || favoritesMode === 'both') && favorites > 0) {
        out.push(special(`__favsrc_${ownerId}`, ownerId, 'favorites', favorites));
      }
      const items = [
        ...categories.map((category) => categoryItem(ownerId, category)),
        ...ownedLinks.map((link) => linkItem(ownerId, link)),
      ].sort((a, b) => compareCategories(a, b, { ownerId, pinnedCategories, alphabetical }));
      layout(items);
      if (counts.total > 0) out.push(special(`__plindiv_${ownerId}`, ownerId, 'individual', counts.total));
    } else {
      const items = ownedLinks.map((link) => linkItem(ownerId, link));
      const count = items.reduce((sum, item) => sum + item.row.count, 0) + counts.flat;
      const key = owner.orderId;
      out.push({ type: 'playlist', key, playlistId: ownerId, name: owner.name, count, expanded: owner.expanded });
      if (!owner.expanded) continue;
      if (includeAllChannelsToPlaylist) out.push(special(`__allsrc_pl_${ownerId}`, ownerId, 'allChannels', count));
      layout(items.sort((a, b) => compareLinks(a, b, { alphabetical })));
      if (counts.total > 0) out.push(special(`__plindiv_${ownerId}`, ownerId, 'individual', counts.flat));
      if (ownedLinks.length === 0 && counts.total === 0) out.push(special(`empty_${key}`, ownerId, 'empty', 0));
    }
  }
  return out;
}

/** The height a row is drawn with before it has been measured. */
export function estimateRowHeight(row) {
  if (row.type === 'source' || row.type === 'playlist') return HEADER_HEIGHT;
  if (row.type === 'special' && row.kind === 'empty') return HEADER_HEIGHT;
  if (row.type === 'folder') return FOLDER_HEIGHT;
  return ITEM_HEIGHT;
}

/** The owner of a category, link, folder or special row; empty for anything else. */
export function rowOwnerId(row) {
  if (row.type === 'category') return row.sourceId;
  if (row.type === 'link') return row.playlistId;
  if (row.type === 'folder' || row.type === 'special') return row.ownerId;
  return '';
}

const isHeader = (row) => row.type === 'source' || row.type === 'playlist';
const headerOwnerId = (row) => (row.type === 'source' ? row.sourceId : row.playlistId);
const isPinnedItem = (row) => (row.type === 'category' || row.type === 'link') && row.pinned;

/**
 * The rows drawn stuck to the top of the scrolled list: the header of the
 * section under the top edge, then that owner's pinned entries and the
 * header of an open folder, stacked; each is pushed up and out by the end
 * of its section or folder. Answers [{ row, index, top, zIndex }].
 */
export function computeStickyPins(rows, rowHeight, scrollOffset, measured) {
  if (!(scrollOffset > 0) || rows.length === 0) return [];
  const tops = new Array(rows.length);
  const heights = new Array(rows.length);
  let bottom = 0;
  rows.forEach((row, index) => {
    const known = measured?.get(row.key);
    heights[index] = known ? known.size : rowHeight(row, index);
    tops[index] = known ? known.start : bottom;
    bottom = tops[index] + heights[index];
  });
  const listEnd = bottom;
  const bottomOf = (index) => tops[index] + heights[index];

  const headers = [];
  rows.forEach((row, index) => {
    if (isHeader(row)) headers.push(index);
  });
  const sections = headers.map((start, i) => ({
    start,
    next: headers[i + 1] ?? rows.length,
    end: i + 1 < headers.length ? tops[headers[i + 1]] : listEnd,
  }));
  const section = sections.find(({ start, end }) => tops[start] <= scrollOffset && scrollOffset < end);
  if (!section) return [];
  const header = rows[section.start];
  if (!header.expanded) return [];
  const ownerId = headerOwnerId(header);

  const folderEnd = (index) => {
    const folder = rows[index];
    let end = bottomOf(index);
    for (let k = index + 1; k < section.next; k += 1) {
      const row = rows[k];
      if (!row.folderChild || row.folderId !== folder.folderId || rowOwnerId(row) !== folder.ownerId) break;
      end = bottomOf(k);
    }
    return end;
  };

  const kept = [{ index: section.start, slot: 0, end: section.end, zIndex: HEADER_LEVEL }];
  let stack = heights[section.start];
  for (let index = section.start + 1; index < section.next; index += 1) {
    const row = rows[index];
    if (rowOwnerId(row) !== ownerId) continue;
    let entry = null;
    if (isPinnedItem(row)) {
      const zIndex = row.folderChild ? PINNED_IN_FOLDER_LEVEL : PINNED_LEVEL;
      entry = { index, slot: stack, end: section.end, zIndex };
      stack += heights[index];
    } else if (row.type === 'folder' && row.pinned) {
      entry = { index, slot: stack, end: section.end, zIndex: PINNED_FOLDER_LEVEL };
      stack += heights[index];
    } else if (row.type === 'folder' && row.expanded) {
      entry = { index, slot: stack, end: folderEnd(index), zIndex: FOLDER_LEVEL };
    }
    if (entry && tops[index] <= scrollOffset + entry.slot) kept.push(entry);
  }

  const pins = [];
  for (const { index, slot, end, zIndex } of kept) {
    const top = Math.min(slot, end - scrollOffset - heights[index]);
    if (top + heights[index] > 0) pins.push({ row: rows[index], index, top, zIndex });
  }
  return pins;
}

/**
 * Sticky tops for a list drawn without virtualisation, where the browser
 * keeps sticky rows in place: each owner's pinned entries stack below its
 * header, an open folder's header sits at the current stack height.
 * Answers Map row key -> { top, zIndex }.
 */
export function plainStickyTops(rows) {
  const tops = new Map();
  let stack = HEADER_HEIGHT;
  for (const row of rows) {
    if (isHeader(row)) {
      stack = HEADER_HEIGHT;
    } else if (isPinnedItem(row)) {
      tops.set(row.key, {
        top: Math.max(HEADER_HEIGHT, stack),
        zIndex: row.folderChild ? PINNED_IN_FOLDER_LEVEL : PINNED_LEVEL,
      });
      stack += ITEM_HEIGHT;
    } else if (row.type === 'folder' && row.pinned) {
      tops.set(row.key, { top: Math.max(HEADER_HEIGHT, stack), zIndex: PINNED_FOLDER_LEVEL });
      stack += FOLDER_HEIGHT;
    } else if (row.type === 'folder' && row.expanded) {
      tops.set(row.key, { top: stack, zIndex: FOLDER_LEVEL });
    }
  }
  return tops;
}

const lookupOnce = (table, id) => (table instanceof Map ? table.get(id) : table?.[id]);
// Link ids are numbers in the library but may be keyed as text by the caller.
const lookup = (table, id) => lookupOnce(table, id) ?? lookupOnce(table, String(id));

/**
 * The drag items of one owner in row order: native categories under their
 * category id, links under "link:" + link id; idByKey maps row key -> id.
 */
export function sortableItemsForOwner(rows, ownerId, nativeCategoriesById, linksById) {
  const items = [];
  const idByKey = new Map();
  for (const row of rows) {
    if (row.type === 'category' && row.sourceId === ownerId) {
      items.push({ id: row.categoryId, kind: 'native', category: lookup(nativeCategoriesById, row.categoryId) });
      idByKey.set(row.key, row.categoryId);
    } else if (row.type === 'link' && row.playlistId === ownerId) {
      const id = `${LINK_PREFIX}${row.linkId}`;
      items.push({ id, kind: 'link', link: lookup(linksById, row.linkId) });
      idByKey.set(row.key, id);
    }
  }
  return { items, idByKey };
}

/** A copy of the list with the element at `from` moved to `to`. */
export function moveItem(list, from, to) {
  const copy = [...list];
  if (from < 0 || from >= copy.length || to < 0 || to >= copy.length) return copy;
  const [moved] = copy.splice(from, 1);
  copy.splice(to, 0, moved);
  return copy;
}

/** The owner ids after dropping `activeId` onto `overId`; unchanged when either is not listed. */
export function ownerOrderAfterDrop(ownerIds, activeId, overId) {
  return moveItem(ownerIds, ownerIds.indexOf(activeId), ownerIds.indexOf(overId));
}
