// Turns the upcoming episodes the native side hands over into rows of the
// page's watchlist, where the watchlist monitor reminds and switches.

import { db as libraryDb } from '../../library/index.js';
import { libraryAccess } from '../../library/access/index.js';
import { tvEpisodeProgramId } from '../../library/access/watchlist.js';

const CHANNEL_QUERY_SIZE = 500;
const on = (value) => value === true || value === 1 || value === '1';

function groupByShow(episodes) {
  const groups = new Map();
  for (const episode of episodes ?? []) {
    if (!groups.has(episode.tvmaze_id)) groups.set(episode.tvmaze_id, []);
    groups.get(episode.tvmaze_id).push(episode);
  }
  return groups;
}

/** stream_id -> every library channel with it (a stream_id is unique per source only). */
async function channelsById(db, ids) {
  const byId = new Map();
  for (let at = 0; at < ids.length; at += CHANNEL_QUERY_SIZE) {
    const chunk = ids.slice(at, at + CHANNEL_QUERY_SIZE);
    const marks = chunk.map(() => '?').join(', ');
    const rows = await db.query(`SELECT * FROM channels WHERE stream_id IN (${marks})`, chunk);
    for (const row of rows) {
      if (!byId.has(row.stream_id)) byId.set(row.stream_id, []);
      byId.get(row.stream_id).push(row);
    }
  }
  return byId;
}

/** The channel named as the episode's channel wins on a shared id, else the first. */
function channelFor(episode, byId) {
  const found = byId.get(episode.channel_id);
  if (!found) return null;
  return found.find((channel) => episode.channel_name && channel.name === episode.channel_name) ?? found[0];
}

async function autoAddedRows(db, tvmazeId) {
  const prefix = `tvmaze_${tvmazeId}_`;
  return db.query(
    'SELECT id, program_id, end_time, reminder_shown, autoswitch_triggered FROM watchlist WHERE substr(program_id, 1, ?) = ?',
    [prefix.length, prefix],
  );
}

/**
 * Writes `episodes` (as the native hand-over commands answer them, with the
 * show's `channel_name`) as watchlist rows; `options`
 * override the reminder and switch values. Per show, the earlier auto-added
 * rows are replaced: a row the new list re-adds keeps whether its reminder was
 * shown and its switch made; one the list lacks stays while its programme has
 * not ended (the native list leaves out what has started); the rest go.
 * Answers how many rows are new.
 */
export async function handOverWatchlistEpisodes(episodes, options, {
  db = libraryDb, access = libraryAccess, now = () => Date.now(),
} = {}) {
  const groups = groupByShow(episodes);
  const ids = [...new Set((episodes ?? []).map((episode) => episode.channel_id).filter((id) => id))];
  let byId;
  try {
    byId = await channelsById(db, ids);
  } catch {
    return 0;
  }
  let added = 0;
  for (const [tvmazeId, group] of groups) {
    const placed = group
      .map((episode) => ({ episode, channel: episode.channel_id ? channelFor(episode, byId) : null }))
      .filter(({ channel }) => channel);
    const incoming = new Set(placed.map(({ episode }) => tvEpisodeProgramId(episode)));
    let earlier = [];
    try {
      earlier = await autoAddedRows(db, tvmazeId);
    } catch {
      earlier = [];
    }
    const replaced = new Map();
    const clock = now();
    for (const row of earlier) {
      const reAdded = incoming.has(row.program_id);
      if (!reAdded && Number(row.end_time) > clock) continue;
      if (reAdded) replaced.set(row.program_id, row);
      await access.removeFromWatchlist(row.id);
    }
    for (const { episode, channel } of placed) {
      if (!(await access.addTvEpisodeToWatchlist(episode, channel, options))) continue;
      const programId = tvEpisodeProgramId(episode);
      const before = replaced.get(programId);
      if (!before) {
        added += 1;
        continue;
      }
      if (!on(before.reminder_shown) && !on(before.autoswitch_triggered)) continue;
      const [row] = await db.query('SELECT id FROM watchlist WHERE program_id = ? LIMIT 1', [programId]).catch(() => []);
      if (row) {
        await access.updateWatchlistOptions(row.id, {
          reminder_shown: on(before.reminder_shown), autoswitch_triggered: on(before.autoswitch_triggered),
        });
      }
    }
  }
  return added;
}
