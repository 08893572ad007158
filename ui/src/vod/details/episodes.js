// Episodes of a series as the details view shows them: grouped by season,
// with their progress, and the file plan of a season download.
import { pathInside, safeFileName } from '../../text/fileName.js';

const byEpisode = (a, b) => (Number(a.episode_num) || 0) - (Number(b.episode_num) || 0);
const FILE_STEM_CHARACTERS = 50;

/** {seasonNumber: episodes sorted by number}, and the season numbers in order. */
export function groupSeasons(episodes) {
  const seasons = {};
  for (const episode of episodes ?? []) {
    const season = Number(episode.season_num) || 0;
    (seasons[season] ??= []).push(episode);
  }
  for (const list of Object.values(seasons)) list.sort(byEpisode);
  return { seasons, seasonNumbers: Object.keys(seasons).map(Number).sort((a, b) => a - b) };
}

/** The season to show: the asked one when it has episodes, else the first existing one. */
export function seasonToShow(asked, seasonNumbers, seasons) {
  if (seasons[asked]?.length) return asked;
  return seasonNumbers.find((season) => seasons[season]?.length) ?? asked;
}

/** Per episode id {progressSeconds, totalDuration, percent, completed} from episode_history rows. */
export function episodeProgressMap(rows) {
  const out = {};
  for (const row of rows ?? []) {
    const progressSeconds = Number(row.progress_seconds) || 0;
    const totalDuration = Number(row.total_duration) || 0;
    out[String(row.episode_id)] = {
      progressSeconds,
      totalDuration,
      percent: totalDuration > 0 ? Math.round((progressSeconds / totalDuration) * 100) : 0,
      completed: Number(row.completed) === 1 || row.completed === true,
    };
  }
  return out;
}

/** Whether the card shows a progress bar: some progress, not marked completed. */
export const showsProgressBar = (progress) => Boolean(progress && progress.percent > 0 && !progress.completed);

/** The base folder of series downloads: the downloads path, with "Series" added unless it ends in it already. */
export function seriesDownloadBase(downloadsPath, separateFolders = true) {
  const base = String(downloadsPath ?? '').trim().replace(/[\\/]+$/, '');
  if (!base || separateFolders === false) return base;
  return /(^|[\\/])series$/i.test(base) ? base : `${base}/Series`;
}

/**
 * The files of a season download: for each episode with an address
 * {episode, path}, or an error when the target folder is unusable. Names pass
 * the one file-name rule; with `organise` the files go to
 * base/series title/Season N, else straight into base. `extension(episode)`
 * gives "ts" or "mp4" (it depends on the resolved address).
 */
export function seasonDownloadPlan({ base, seriesTitle, episodes, organise = true, extension = () => 'mp4' }) {
  const folderParts = organise ? [seriesTitle] : [];
  const plan = [];
  for (const episode of episodes) {
    if (!episode.direct_url) continue;
    const season = Number(episode.season_num) || 0;
    const stem = safeFileName(`${seriesTitle} - S${season}E${Number(episode.episode_num) || 0}`)
      .slice(0, FILE_STEM_CHARACTERS).trim();
    const parts = organise ? [...folderParts, `Season ${season}`] : folderParts;
    const path = pathInside(base, [...parts, `${stem}.${extension(episode)}`]);
    if (!path.ok) return { ok: false, error: path.error };
    plan.push({ episode, path: path.value });
  }
  return { ok: true, value: plan };
}

/** The folder a season download shows as its destination. */
export function seasonDownloadFolder(base, seriesTitle, season, organise = true) {
  if (!organise) return pathInside(base, []);
  return pathInside(base, season === null ? [seriesTitle] : [seriesTitle, `Season ${season}`]);
}
