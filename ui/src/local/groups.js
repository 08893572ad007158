// Grouping local entries into movies and shows, and their order.

/** The key episodes of one show share. */
export function localShowKey(entry) {
  const parts = [entry?.imdbId, entry?.tmdbId != null && entry.tmdbId !== '' ? `tmdb_${entry.tmdbId}` : null, entry?.title, entry?.filename];
  const first = parts.find((part) => typeof part === 'string' && part.trim() !== '');
  return (first ?? '').toLowerCase();
}

const byEpisode = (a, b) => (a.season ?? 0) - (b.season ?? 0) || (a.episode ?? 0) - (b.episode ?? 0);

/** Movies one group each; episodes under their show, at the place of its first episode. */
export function groupLocal(entries) {
  const groups = [];
  const shows = new Map();
  for (const entry of entries ?? []) {
    if (entry.type !== 'show') {
      groups.push({ kind: 'movie', entry });
      continue;
    }
    const key = localShowKey(entry);
    let group = shows.get(key);
    if (!group) {
      group = { kind: 'show', key, head: null, episodes: [] };
      shows.set(key, group);
      groups.push(group);
    }
    group.episodes.push(entry);
  }
  for (const group of shows.values()) {
    group.episodes.sort(byEpisode);
    group.head = group.episodes.find((episode) => episode.poster) ?? group.episodes[0];
  }
  return groups;
}

const groupEntry = (group) => (group.kind === 'movie' ? group.entry : group.head);

/** Groups ordered by "name", "rating", "year" or (anything else) when added; "asc" or descending. */
export function sortGroups(groups, key, direction) {
  const sign = direction === 'asc' ? 1 : -1;
  const compare = {
    name: (a, b) => String(a.title ?? '').localeCompare(String(b.title ?? '')),
    rating: (a, b) => (Number(a.rating) || 0) - (Number(b.rating) || 0),
    year: (a, b) => (Number(a.year) || 0) - (Number(b.year) || 0),
  }[key] ?? ((a, b) => (a.addedAt ?? 0) - (b.addedAt ?? 0));
  return [...groups].sort((a, b) => sign * compare(groupEntry(a), groupEntry(b)));
}

/** Every episode of the entry's show, by season and episode. */
export function episodesOfShow(entries, entryId) {
  const entry = entries.find((e) => e.id === entryId);
  if (!entry || entry.type !== 'show') return [];
  const key = localShowKey(entry);
  return entries.filter((e) => e.type === 'show' && localShowKey(e) === key).sort(byEpisode);
}
