// Handing a movie, an episode or a season's job to the downloads list.
import { startDownload } from '../../downloads/index.js';
import { resolvePlayUrl } from '../../sources/index.js';
import { logFailure } from './actions.js';

/** Starts one job of a season download ({title, url, userAgent, durationSecs, savePath, poster, sourceId, storedUrl, category}). */
export const startJob = (job, start = startDownload) => start(
  job.title, job.url, job.userAgent, job.durationSecs, job.savePath, job.poster, job.sourceId, job.storedUrl,
  job.extractSubtitles, job.category,
);

/**
 * Resolves an item's stored address and starts its download; the downloads
 * list names the file. Answers whether the address could be resolved.
 */
export async function downloadItem({ title, sourceId, storedUrl, durationSecs, poster, category }, { resolve = resolvePlayUrl, start = startDownload } = {}) {
  let resolved;
  try {
    resolved = await resolve(sourceId, storedUrl);
    if (!resolved?.url) throw new Error('no address');
  } catch (error) {
    logFailure('resolve download', error);
    return false;
  }
  const seconds = Number(durationSecs) > 0 ? Math.round(Number(durationSecs)) : undefined;
  await start(title, resolved.url, resolved.userAgent, seconds, undefined, poster || undefined, sourceId, storedUrl, undefined, category);
  return true;
}

/** An episode's download title: "Series - S1E2", and " - " with the episode's own title when it has one. */
export function episodeDownloadTitle(seriesTitle, episode) {
  const base = `${seriesTitle} - S${Number(episode.season_num) || 0}E${Number(episode.episode_num) || 0}`;
  const own = String(episode.title ?? '').trim();
  return own && own !== seriesTitle ? `${base} - ${own}` : base;
}
