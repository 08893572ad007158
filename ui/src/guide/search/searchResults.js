// What the search view shows of the page's search results: its tabs, its
// count, the split of programme matches into live and upcoming channels and
// the slots of one result row.

import { toEpochMs } from '../../epg/index.js';

export const SLOT_LIMIT = 4;
const MINUTE_MS = 60_000;

/** The tabs a scope offers, in their order. */
export function availableTabs(scope = 'both') {
  const tabs = [];
  if (scope !== 'epg') tabs.push('channels');
  if (scope !== 'channels') tabs.push('live', 'upcoming');
  return tabs;
}

/** The chosen tab when the scope offers it, else the first one it offers. */
export function shownTab(tab, tabs) {
  return tabs.includes(tab) ? tab : tabs[0];
}

const hasEnded = (program, now) => toEpochMs(program.end) <= now;
const isRunning = (program, now) => toEpochMs(program.start) <= now && now < toEpochMs(program.end);

/** The header's count: channel matches plus programme matches that have not ended, as the scope allows. */
export function resultCount(scope, channels, programs, now) {
  const channelCount = scope === 'epg' ? 0 : channels.length;
  const programCount = scope === 'channels' ? 0 : programs.filter((program) => !hasEnded(program, now)).length;
  return channelCount + programCount;
}

const channelLabel = (channel) => channel.alias || channel.name || '';
const byLabel = (a, b) => channelLabel(a.channel).localeCompare(channelLabel(b.channel), undefined, { sensitivity: 'base' });

/**
 * Programme matches that have not ended, one entry per found channel in the
 * order of first appearance: "live" when one of its matches runs now, else
 * "upcoming". An alphabetical order sorts both lists by channel name.
 */
export function splitProgramResults(programs, channelsById, now, order = 'default') {
  const entries = new Map();
  for (const program of programs) {
    if (hasEnded(program, now)) continue;
    const id = String(program.stream_id);
    const channel = channelsById.get(id);
    if (!channel) continue;
    if (!entries.has(id)) entries.set(id, { channel, programs: [] });
    entries.get(id).programs.push(program);
  }
  const live = [];
  const upcoming = [];
  for (const entry of entries.values()) {
    (entry.programs.some((program) => isRunning(program, now)) ? live : upcoming).push(entry);
  }
  if (order === 'alphabetical') {
    live.sort(byLabel);
    upcoming.sort(byLabel);
  }
  return { live, upcoming };
}

/** A row's programme slots: not ended, the running one first, then by start, four at most. */
export function slotPrograms(programs, now) {
  return (programs ?? [])
    .filter((program) => !hasEnded(program, now))
    .sort((a, b) => Number(isRunning(b, now)) - Number(isRunning(a, now)) || toEpochMs(a.start) - toEpochMs(b.start))
    .slice(0, SLOT_LIMIT);
}

/** The state of one slot: its classes and its badge (an i18n key under searchViews). */
export function slotState(program, now, recording) {
  const start = toEpochMs(program.start);
  const end = toEpochMs(program.end);
  const live = start <= now && now < end;
  const past = end <= now;
  const classes = ['search-program-slot'];
  if (live) classes.push('live');
  if (past) classes.push('past');
  if (!live && !past) classes.push('future');
  if (recording?.isRecording) classes.push('is-recording');
  if (recording?.isScheduled) classes.push('is-scheduled');
  let badge = 'badgeUpcoming';
  if (recording?.isRecording) badge = 'badgeRec';
  else if (recording?.isScheduled) badge = 'badgeScheduled';
  else if (live) badge = 'badgeLive';
  else if (past) badge = 'badgeEnded';
  return { live, past, classes, badge };
}

/** The duration line: time left of a running programme, else its length, as an i18n key and its values. */
export function durationText(program, now) {
  const start = toEpochMs(program.start);
  const end = toEpochMs(program.end);
  const running = start <= now && now < end;
  if (!running && end - start < MINUTE_MS) return { key: 'underMinute', values: {} };
  const total = running ? Math.max(1, Math.round((end - now) / MINUTE_MS)) : Math.round((end - start) / MINUTE_MS);
  const hours = Math.floor(total / 60);
  const minutes = total % 60;
  const suffix = running ? 'Left' : '';
  if (hours > 0 && minutes > 0) return { key: `hoursMinutes${suffix}`, values: { hours, minutes } };
  if (hours > 0) return { key: `hours${suffix}`, values: { hours } };
  return { key: `minutes${suffix}`, values: { minutes } };
}

const startOfDay = (time) => {
  const day = new Date(time);
  day.setHours(0, 0, 0, 0);
  return day;
};

/** "today", "tomorrow" or null (any other day) for a time, in local days. */
export function relativeDay(time, now) {
  const today = startOfDay(now);
  const tomorrow = new Date(today);
  tomorrow.setDate(tomorrow.getDate() + 1);
  const day = startOfDay(time).getTime();
  if (day === today.getTime()) return 'today';
  if (day === tomorrow.getTime()) return 'tomorrow';
  return null;
}

/** How far a running programme has come, 0 to 100. */
export function elapsedPercent(program, now) {
  const start = toEpochMs(program.start);
  const end = toEpochMs(program.end);
  if (!(end > start)) return 0;
  return Math.min(100, Math.max(0, Math.round(((now - start) / (end - start)) * 100)));
}
