// Guide pins: a channel's guide override may name the feed (a source id or a
// global guide link) its programmes come from. Releasing a pin clears that
// name so the channel follows the normal guide order again.

import { db as libraryDb } from '../library/libraryDb.js';
import { dbEvents } from '../library/events.js';
import { placeholders } from '../library/sqlText.js';

function pinCondition(feedRef, sourceIds) {
  const sources = (sourceIds ?? []).map((id) => String(id ?? '').trim()).filter(Boolean);
  const narrow = sources.length > 0
    ? ` AND stream_id IN (SELECT stream_id FROM channels WHERE source_id IN (${placeholders(sources.length)}))`
    : '';
  return { where: `epg_source_id = ?${narrow}`, values: [feedRef, ...sources] };
}

/**
 * Clears the pins naming one feed (only on channels of `sourceIds` when given)
 * and answers how many; throws on a failed statement so a caller's
 * transaction can roll back. Sends no notice.
 */
export async function clearFeedPins(database, feedRef, sourceIds = []) {
  const feed = String(feedRef ?? '').trim();
  if (feed === '') return 0;
  const { where, values } = pinCondition(feed, sourceIds);
  const [row] = await database.query(`SELECT COUNT(*) AS count FROM epg_channel_overrides WHERE ${where}`, values);
  const count = Number(row?.count ?? 0);
  if (count > 0) await database.execute(`UPDATE epg_channel_overrides SET epg_source_id = NULL WHERE ${where}`, values);
  return count;
}

export function notifyPinsReleased() {
  dbEvents.notify('epg_channel_overrides', 'update');
  dbEvents.notify('channels', 'update');
}

/** Releases the pins naming one feed; answers how many (0 on any error). */
export async function releaseFeedPinsOfFeed(feedRef, sourceIds = [], database = libraryDb) {
  try {
    const count = await clearFeedPins(database, feedRef, sourceIds);
    if (count > 0) notifyPinsReleased();
    return count;
  } catch {
    return 0;
  }
}
