import { resumePosition } from './resume.js';

const seasonEpisodeOrder = (a, b) => (Number(a.season_num) - Number(b.season_num)) || (Number(a.episode_num) - Number(b.episode_num));

/** The episode one step from the current one in season-then-episode order; null at either end. */
export function adjacentEpisode(episodes, item, step) {
  const sorted = [...episodes].sort(seasonEpisodeOrder);
  let at = sorted.findIndex((episode) => String(episode.id) === String(item.episodeId));
  if (at < 0) {
    at = sorted.findIndex((episode) => Number(episode.season_num) === Number(item.seasonNum)
      && Number(episode.episode_num) === Number(item.episodeNum));
  }
  if (at < 0) return null;
  return sorted[at + (step > 0 ? 1 : -1)] ?? null;
}

/**
 * Plays the previous or next episode of a provider series from the library,
 * from its saved position. `query(sql, values)` reads through the SQL service.
 */
export async function playAdjacentProviderEpisode({ item, step, query, playVod }) {
  if (!item?.seriesId) return false;
  const episodes = await query('SELECT * FROM vodEpisodes WHERE series_id = ? ORDER BY season_num, episode_num', [item.seriesId]);
  const next = adjacentEpisode(episodes, item, step);
  if (!next?.direct_url) return false;
  const [history] = await query('SELECT * FROM episode_history WHERE episode_id = ? LIMIT 1', [String(next.id)]);
  return playVod({
    ...item,
    url: next.direct_url,
    episodeId: String(next.id),
    seasonNum: Number(next.season_num),
    episodeNum: Number(next.episode_num),
    episodeTitle: next.title ?? '',
    episodeInfo: `S${next.season_num} E${next.episode_num}${next.title ? ` · ${next.title}` : ''}`,
    plot: next.plot ?? item.plot,
    mediaId: `${item.seriesId}_ep_${next.id}`,
    startPosition: resumePosition(history),
  });
}
