import i18n from '../../../i18n/index.js';
import { leagueInfo } from '../../client/leagues.js';
import { isLiveOrStarted } from '../../records/events.js';

const pad = (n) => String(n).padStart(2, '0');

/** "Just now", seconds, minutes, else the time of day with two-digit hour and minute. */
export function updatedAgoText(instant, twelveHour = true, now = Date.now()) {
  const at = new Date(instant);
  const seconds = Math.floor((now - at.getTime()) / 1000);
  if (seconds < 10) return i18n.t('time:justNow');
  if (seconds < 60) return i18n.t('time:secAgo', { count: seconds });
  if (seconds < 3600) return i18n.t('time:mAgo', { count: Math.floor(seconds / 60) });
  if (!twelveHour) return `${pad(at.getHours())}:${pad(at.getMinutes())}`;
  const hour = at.getHours() % 12 || 12;
  return `${pad(hour)}:${pad(at.getMinutes())} ${at.getHours() < 12 ? 'AM' : 'PM'}`;
}

/** The events of a category filter: "all", or the leagues of one category. */
export function filterByCategory(events, category) {
  if (category === 'all') return events;
  return events.filter((event) => leagueInfo(event.league?.id)?.category === category);
}

/**
 * Groups by league name: groups with a game under way first, then the
 * others, each part alphabetical; games keep their order within a group.
 */
export function groupByLeague(events, now = Date.now()) {
  const groups = new Map();
  for (const event of events) {
    const name = event.league?.name ?? '';
    if (!groups.has(name)) groups.set(name, { name, events: [], live: false });
    const group = groups.get(name);
    group.events.push(event);
    if (isLiveOrStarted(event, now)) group.live = true;
  }
  const collator = new Intl.Collator(i18n.language || undefined);
  return [...groups.values()].sort((a, b) => (a.live === b.live ? collator.compare(a.name, b.name) : a.live ? -1 : 1));
}

const dayKey = (date) => `${date.getFullYear()}-${date.getMonth()}-${date.getDate()}`;

/** Groups by the start's local calendar day, in the events' order. */
export function groupByDay(events) {
  const groups = new Map();
  for (const event of events) {
    const start = new Date(event.startTime);
    const key = dayKey(start);
    if (!groups.has(key)) groups.set(key, { key, day: start, events: [] });
    groups.get(key).events.push(event);
  }
  return [...groups.values()];
}
