// A series' seasons and the episode list of the detail view.

const numberOr = (value, fallback) => (Number.isFinite(Number(value)) && value !== null && value !== '' ? Number(value) : fallback);

/** The seasons that occur among the videos, ascending. */
export function seasonsOf(videos) {
  const seasons = new Set();
  for (const video of Array.isArray(videos) ? videos : []) {
    const season = numberOr(video?.season, null);
    if (season !== null) seasons.add(season);
  }
  return [...seasons].sort((a, b) => a - b);
}

/** The season shown first: the first of at least 1, else the first there is. */
export function defaultSeason(seasons) {
  return seasons.find((season) => season >= 1) ?? seasons[0];
}

/** The episodes of a season whose title holds the search or whose number equals it, by episode number. */
export function seasonEpisodes(videos, season, search = '') {
  const needle = String(search ?? '').trim().toLowerCase();
  return (Array.isArray(videos) ? videos : [])
    .filter((video) => numberOr(video?.season, null) === season)
    .filter((video) => needle === ''
      || String(video.title ?? video.name ?? '').toLowerCase().includes(needle)
      || String(numberOr(video.episode, '')) === needle)
    .sort((a, b) => numberOr(a.episode, 0) - numberOr(b.episode, 0));
}

/** The video of an id, or none. */
export const videoById = (videos, id) => (Array.isArray(videos) ? videos : []).find((video) => String(video?.id) === String(id)) ?? null;
