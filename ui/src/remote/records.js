// The records the desktop sends to paired phones, built from library rows and page state. Pure: the clock is an
// argument, nothing is read from stores or the library here.

export const REMOTE_VIRTUALS = Object.freeze([
  Object.freeze({ id: '__favorites__', name: 'Favorites', icon: '⭐' }),
  Object.freeze({ id: '__recent__', name: 'Recently Viewed', icon: '🕐' }),
]);

const MINUTE_MS = 60_000;
const text = (value) => (value === null || value === undefined ? '' : String(value));
export const displayName = (channel) => text(channel?.alias || channel?.name);

/** Progress and time left of a programme at `now`; `ending` is "remaining" or "left". */
export function programTiming(start, end, now, ending = 'remaining') {
  const s = new Date(start).getTime();
  const e = new Date(end).getTime();
  if (!Number.isFinite(s) || !Number.isFinite(e) || e - s <= 0) return { progress_percent: 0, time_remaining: '' };
  const progress = Math.min(100, Math.max(0, Math.round(((now - s) / (e - s)) * 100)));
  const minutes = Math.max(0, Math.round((e - now) / MINUTE_MS));
  const left = minutes > 60 ? `${Math.floor(minutes / 60)}h ${minutes % 60}m ${ending}` : `${minutes}m ${ending}`;
  return { progress_percent: progress, time_remaining: left };
}

/** ProgramInfo: the playing channel's programme as the now-playing capsule shows it. */
export function programInfo(program, now) {
  if (!program) return null;
  return {
    title: text(program.title),
    description: text(program.description),
    start: text(program.start),
    end: text(program.end),
    ...programTiming(program.start, program.end, now, 'remaining'),
  };
}

/** NowPlayingInfo of a channel row and its current programme; null without a channel. */
export function nowPlayingInfo(channel, program, now) {
  if (!channel) return null;
  return {
    stream_id: text(channel.stream_id),
    name: displayName(channel),
    logo: text(channel.stream_icon),
    channel_num: channel.channel_num ?? null,
    current_program: programInfo(program, now),
  };
}

/** GuideChannel: one row of the phone guide, with its current and next programme (or null). */
export function guideChannel(channel, current, next, now) {
  return {
    stream_id: text(channel.stream_id),
    name: displayName(channel),
    logo: text(channel.stream_icon),
    channel_num: channel.channel_num ?? null,
    current_program: current
      ? { title: text(current.title), start: text(current.start), end: text(current.end), ...programTiming(current.start, current.end, now, 'left') }
      : null,
    next_program: next ? { title: text(next.title), start: text(next.start) } : null,
  };
}

/** MultiviewInfo of the app root's layout, slot records and engine. */
export function multiviewInfo(layout, slots, engine) {
  return {
    layout: text(layout || 'main'),
    engine: engine === 'mpv_canvas' ? 'mpv_canvas' : 'hls',
    slots: (Array.isArray(slots) ? slots : []).map((slot, index) => ({
      index,
      slot_id: slot?.id,
      channel_name: slot?.channelName || null,
      channel_url: slot?.channelUrl || null,
      is_active: Boolean(slot?.active),
    })),
  };
}

/** FailoverSettingsInfo: both switches and the channel treated as watched. */
export function failoverSettingsInfo(alwaysPlayPrimary, keepView, viewChannel) {
  return {
    failoverAlwaysPlayPrimary: Boolean(alwaysPlayPrimary),
    failoverKeepView: Boolean(keepView),
    viewChannel: viewChannel ? { stream_id: text(viewChannel.stream_id), name: displayName(viewChannel) } : null,
  };
}

const teamInfo = (team, score, links) => ({
  name: text(team?.shortName || team?.name),
  full_name: text(team?.name),
  ...(team?.logo ? { logo: team.logo } : {}),
  score: Number.isFinite(Number(score)) && score !== null && score !== '' ? Number(score) : 0,
  links: (links ?? []).map((link) => ({
    stream_id: text(link.stream_id),
    channel_name: text(link.channel_name),
    priority: Number(link.priority) || 0,
  })),
});

/** SportsEventInfo of a cached event, its status text, its teams' links and its matched streams. */
export function sportsEventInfo(event, { statusText, awayLinks, homeLinks, streams }) {
  const info = {
    id: text(event?.id),
    league: { id: text(event?.league?.id), name: text(event?.league?.name) },
    status: text(event?.status),
    status_text: statusText || (event?.status === 'live' ? 'LIVE' : text(event?.status)),
    away_team: teamInfo(event?.awayTeam, event?.awayScore, awayLinks),
    home_team: teamInfo(event?.homeTeam, event?.homeScore, homeLinks),
    available_streams: (streams ?? []).slice(0, 8).map((row) => ({
      stream_id: text(row.stream_id),
      channel_name: displayName(row),
      logo: text(row.stream_icon),
    })),
  };
  if (event?.period !== undefined && event?.period !== null) info.period = text(event.period);
  if (event?.timeElapsed) info.time_elapsed = text(event.timeElapsed);
  return info;
}

const byName = (a, b) => a.name.localeCompare(b.name);
const orderOf = (value) => Number(value) || 0;
const isDisabled = (value) => value === false || value === 0 || value === '0' || value === 'false';

/**
 * CategoryTree of the category list and the library's folders, groups, playlists and links, ordered as the live-TV
 * sidebar orders them. `pinnedCategories`, `pinnedFolders` and `customizedSources` are sets of keys.
 */
export function buildRemoteCategoryTree({
  categories = [], sources = [], folders = [], customGroups = [], playlists = [], links = [], sidebarOrder = [],
  sortOrder = 'default', pinnedCategories = new Set(), pinnedFolders = new Set(), customizedSources = new Set(),
}) {
  const foldersOf = new Map();
  for (const folder of [...folders].sort((a, b) => orderOf(a.display_order) - orderOf(b.display_order))) {
    const owner = text(folder.playlist_id);
    if (!foldersOf.has(owner)) foldersOf.set(owner, []);
    foldersOf.get(owner).push(folder);
  }
  for (const [owner, list] of foldersOf) {
    const pinned = (folder) => (pinnedFolders.has(`${owner}:${folder.folder_id}`) ? 0 : 1);
    list.sort((a, b) => pinned(a) - pinned(b));
  }
  const newGroup = (sourceId, name, type) => ({
    source_id: sourceId,
    source_name: name,
    type,
    count: 0,
    folders: (foldersOf.get(type === 'playlist' ? sourceId.slice('playlist:'.length) : sourceId) ?? []).map((folder) => ({
      folder_id: text(folder.folder_id), name: text(folder.name), count: 0, categories: [],
    })),
    categories: [],
  });
  const groups = new Map();
  const sourceName = new Map(sources.map((source) => [text(source.id), text(source.name || source.id)]));
  for (const source of sources) groups.set(text(source.id), newGroup(text(source.id), sourceName.get(text(source.id)), 'real'));
  const place = (group, node, folderId) => {
    group.count += node.count;
    const folder = folderId ? group.folders.find((entry) => entry.folder_id === String(folderId)) : null;
    if (folder) {
      folder.count += node.count;
      folder.categories.push(node);
    } else {
      group.categories.push(node);
    }
  };
  const categoryById = new Map();
  for (const category of categories) {
    const id = text(category.category_id);
    if (!categoryById.has(id)) categoryById.set(id, category);
  }
  const linkNode = (link, owner) => {
    const linked = categoryById.get(text(link.category_id));
    return {
      id: `__plcat_${link.id}`,
      name: text(link.custom_name || linked?.alias || linked?.category_name || link.category_id),
      count: Number(linked?.channel_count) || 0,
      pin: `${owner}:link:${link.id}`,
      order: orderOf(link.display_order),
    };
  };
  for (const category of categories) {
    const id = text(category.category_id);
    if (id.startsWith('__') || isDisabled(category.enabled)) continue;
    const sourceId = text(category.source_id) || 'default';
    if (!groups.has(sourceId)) groups.set(sourceId, newGroup(sourceId, sourceName.get(sourceId) ?? sourceId, 'real'));
    place(groups.get(sourceId), {
      id,
      name: text(category.alias || category.category_name),
      count: Number(category.channel_count) || 0,
      pin: `${sourceId}:${id}`,
      order: orderOf(category.display_order),
    }, category.folder_id);
  }
  for (const group of groups.values()) {
    for (const link of links.filter((entry) => text(entry.playlist_id) === group.source_id)) {
      place(group, linkNode(link, group.source_id), link.folder_id);
    }
  }
  const alphabetical = (sourceId) => sortOrder === 'alphabetical' && !customizedSources.has(sourceId);
  for (const playlist of playlists) {
    const id = text(playlist.playlist_id);
    const group = newGroup(`playlist:${id}`, `📋 ${text(playlist.name)}`, 'playlist');
    for (const link of links.filter((entry) => text(entry.playlist_id) === id)) place(group, linkNode(link, id), link.folder_id);
    const order = alphabetical(id) ? byName : (a, b) => a.order - b.order;
    group.categories.sort(order);
    for (const folder of group.folders) folder.categories.sort(order);
    group.folders = group.folders.filter((folder) => folder.categories.length > 0);
    groups.set(group.source_id, group);
  }
  for (const group of groups.values()) {
    if (group.type !== 'real') continue;
    const pinned = (node) => (pinnedCategories.has(node.pin) ? 0 : 1);
    const order = alphabetical(group.source_id)
      ? (a, b) => pinned(a) - pinned(b) || byName(a, b)
      : (a, b) => pinned(a) - pinned(b) || a.order - b.order || byName(a, b);
    group.categories.sort(order);
    for (const folder of group.folders) folder.categories.sort(order);
    group.folders = group.folders.filter((folder) => folder.categories.length > 0);
  }
  let kept = [...groups.values()].filter((group) => group.count > 0 || group.categories.length > 0 || group.folders.length > 0);
  if (sidebarOrder.length > 0) {
    const position = (group) => {
      const at = sidebarOrder.indexOf(group.source_id);
      return at === -1 ? sidebarOrder.length : at;
    };
    kept = kept.sort((a, b) => position(a) - position(b) || a.source_name.localeCompare(b.source_name));
  }
  const bare = ({ pin, order, ...node }) => node;
  return {
    virtuals: REMOTE_VIRTUALS.map((entry) => ({ ...entry })),
    custom_groups: [...customGroups]
      .sort((a, b) => orderOf(a.display_order) - orderOf(b.display_order))
      .map((group) => ({ id: text(group.group_id), name: text(group.name) })),
    source_groups: kept.map((group) => ({
      ...group,
      folders: group.folders.map((folder) => ({ ...folder, categories: folder.categories.map(bare) })),
      categories: group.categories.map(bare),
    })),
  };
}

/** The tree of a failed read: the two virtual entries only. */
export const emptyCategoryTree = () => ({ virtuals: REMOTE_VIRTUALS.map((entry) => ({ ...entry })), custom_groups: [], source_groups: [] });
