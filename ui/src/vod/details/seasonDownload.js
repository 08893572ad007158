// Queueing a season (or every season) of a series for download through the
// downloads list's `startDownload`.
import { chooseFolder } from '../../platform/fileDialogs.js';
import { resolvePlayUrl } from '../../sources/index.js';
import { logFailure } from './actions.js';
import { episodeSeconds } from '../browser/watching.js';
import { seasonDownloadPlan, seriesDownloadBase } from './episodes.js';

/**
 * Queues `episodes` of `series` under the downloads folder (or one the user
 * picks when none is set; cancelling stops). Each episode is resolved first;
 * one that fails is skipped. Answers {ok, queued} or {ok: false, error}.
 * deps: startDownload (the downloads store's), settings {downloadsPath,
 * separateDownloadFolders}, pickFolder (title) -> path, resolve, pickTitle.
 */
export async function queueSeasonDownload({ series, episodes, organise, pickTitle }, deps) {
  const { startDownload, settings, pickFolder = chooseFolder, resolve = resolvePlayUrl } = deps;
  const seriesTitle = series.title || series.name || '';
  let base = seriesDownloadBase(settings.downloadsPath, settings.separateDownloadFolders);
  if (!base) {
    base = await pickFolder(pickTitle);
    if (!base) return { ok: true, value: 0 };
  }
  const resolved = new Map();
  for (const episode of episodes) {
    if (!episode.direct_url) continue;
    try {
      resolved.set(String(episode.id), await resolve(series.source_id, episode.direct_url));
    } catch (error) {
      logFailure(`resolve episode ${episode.id}`, error);
    }
  }
  const wanted = episodes.filter((episode) => resolved.has(String(episode.id)));
  const plan = seasonDownloadPlan({
    base, seriesTitle, episodes: wanted, organise,
    extension: (episode) => (String(resolved.get(String(episode.id))?.url ?? '').includes('.m3u8') ? 'ts' : 'mp4'),
  });
  if (!plan.ok) return plan;
  let queued = 0;
  for (const { episode, path } of plan.value) {
    const { url, userAgent } = resolved.get(String(episode.id));
    const seconds = episodeSeconds(episode);
    try {
      await startDownload({
        title: `${seriesTitle} - S${Number(episode.season_num) || 0}E${Number(episode.episode_num) || 0}`,
        url, userAgent, durationSecs: seconds > 0 ? seconds : undefined, savePath: path,
        poster: series.cover || series.stream_icon || undefined, sourceId: series.source_id, storedUrl: episode.direct_url,
        // One question per episode would leave only the last one asked: a
        // season takes the default and extracts subtitles.
        extractSubtitles: true, category: 'Series',
      });
      queued += 1;
    } catch (error) {
      logFailure(`queue episode ${episode.id}`, error);
    }
  }
  return { ok: true, value: queued };
}
