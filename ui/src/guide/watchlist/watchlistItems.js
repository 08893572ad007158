// The watchlist view's entries: each stored item with its channel and its
// programme, and their split into what runs now and what comes later.

import { toEpochMs } from '../../epg/index.js';

/** A programme record made from the item itself, for a programme the guide no longer holds. */
export function programFromItem(item) {
  return {
    id: item.program_id,
    stream_id: item.channel_id,
    title: item.program_title,
    description: item.description ?? null,
    start: new Date(Number(item.start_time)).toISOString(),
    end: new Date(Number(item.end_time)).toISOString(),
    source_id: item.source_id,
  };
}

/** Each item with its channel (null when gone) and its programme (the stored record when gone). */
export function watchlistEntries(items, channelsById, programsById) {
  return items.map((item) => ({
    item,
    channel: channelsById.get(String(item.channel_id)) ?? null,
    program: programsById.get(String(item.program_id)) ?? programFromItem(item),
  }));
}

const byStart = (a, b) => toEpochMs(a.program.start) - toEpochMs(b.program.start);

/**
 * Entries not yet ended: those with a channel as live (running now) and
 * upcoming, those whose channel is gone apart; each list by start.
 */
export function splitWatchlist(entries, now) {
  const live = [];
  const upcoming = [];
  const unavailable = [];
  for (const entry of entries) {
    const start = toEpochMs(entry.program.start);
    const end = toEpochMs(entry.program.end);
    if (!(end > now)) continue;
    if (!entry.channel) unavailable.push(entry);
    else if (start <= now) live.push(entry);
    else upcoming.push(entry);
  }
  return { live: live.sort(byStart), upcoming: upcoming.sort(byStart), unavailable: unavailable.sort(byStart) };
}
