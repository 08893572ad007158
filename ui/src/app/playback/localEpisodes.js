import { resumePosition } from './resume.js';

/**
 * The episode of a local show one step from the playing one, skipping files
 * that are known to be missing; null at either end or outside a local show.
 * `groups` are the local library's groups (episodes in season order).
 */
export function adjacentLocalEpisode(groups, item, step) {
  const show = groups.find((group) => group.kind === 'show'
    && group.episodes.some((entry) => String(entry.id) === String(item?.episodeId)));
  if (!show) return null;
  const at = show.episodes.findIndex((entry) => String(entry.id) === String(item.episodeId));
  const direction = step > 0 ? 1 : -1;
  for (let i = at + direction; i >= 0 && i < show.episodes.length; i += direction) {
    if (!show.episodes[i].unavailable) return { entry: show.episodes[i], group: show };
  }
  return null;
}

/**
 * Plays the previous or next local episode from its saved position. `local`
 * holds the local library's `ensureLocalLibraryLoaded`, `readLocalLibrary`,
 * `groupLocal` and `localEntryToVodPlayInfo`; `query(sql, values)` reads the
 * history.
 */
export async function playAdjacentLocalEpisode({ item, step, local, query, playVod }) {
  await local.ensureLocalLibraryLoaded();
  const found = adjacentLocalEpisode(local.groupLocal(local.readLocalLibrary()), item, step);
  if (!found) return false;
  const [history] = await query('SELECT * FROM episode_history WHERE episode_id = ? LIMIT 1', [String(found.entry.id)]);
  return playVod({ ...local.localEntryToVodPlayInfo(found.entry, found.group), startPosition: resumePosition(history) });
}
