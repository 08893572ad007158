// The calendar of episode air dates of the library's series: entries by UTC
// day, the month grid and the list's sections.

const DAY_MS = 24 * 60 * 60 * 1000;
export const UPCOMING_LIMIT = 50;
export const RECENT_DAYS = 14;
export const DAY_ENTRIES = 3;

/** A day as the number of days since 1970-01-01 (UTC). */
export const dayNumber = (year, month, day) => Math.floor(Date.UTC(year, month, day) / DAY_MS);
/** The UTC calendar day an air date falls on, or none when it does not parse. */
export function airDay(released) {
  const time = Date.parse(String(released ?? ''));
  return Number.isFinite(time) ? Math.floor(time / DAY_MS) : null;
}
/** Today on the user's clock as a day number. */
export const localToday = (now) => {
  const date = new Date(now);
  return dayNumber(date.getFullYear(), date.getMonth(), date.getDate());
};
/** The weekday of a day number, 0 = Sunday. */
export const weekday = (day) => new Date(day * DAY_MS).getUTCDay();

/**
 * Every video of the library's series with an air date, as {key, day,
 * series, video, watched}, in date order.
 */
export function calendarEntries(library, isFinished) {
  const entries = [];
  for (const series of Array.isArray(library) ? library : []) {
    if (series?.type !== 'series' || !Array.isArray(series.videos)) continue;
    for (const video of series.videos) {
      const day = airDay(video?.released);
      if (day === null) continue;
      entries.push({ key: `${series.id}:${video.id}`, day, series, video, watched: Boolean(isFinished(String(video.id))) });
    }
  }
  return entries.sort((a, b) => a.day - b.day
    || Number(a.video.season ?? 0) - Number(b.video.season ?? 0) || Number(a.video.episode ?? 0) - Number(b.video.episode ?? 0));
}

/** The days a month grid shows: whole weeks from the Sunday on or before the 1st to the Saturday on or after the last. */
export function monthGrid(year, month) {
  const first = dayNumber(year, month, 1);
  const last = dayNumber(year, month + 1, 1) - 1;
  const start = first - weekday(first);
  const end = last + (6 - weekday(last));
  const days = [];
  for (let day = start; day <= end; day += 1) days.push({ day, inMonth: day >= first && day <= last });
  return days;
}

/** Entries grouped by day number. */
export function byDay(entries) {
  const groups = new Map();
  for (const entry of entries) groups.set(entry.day, [...(groups.get(entry.day) ?? []), entry]);
  return groups;
}

/**
 * The list's sections: today; the rest of this Sunday-to-Saturday week;
 * upcoming after it (the first 50); the 14 days before today, newest first.
 */
export function listSections(entries, today) {
  const weekStart = today - weekday(today);
  const weekEnd = weekStart + 6;
  return {
    today: entries.filter((entry) => entry.day === today),
    thisWeek: entries.filter((entry) => entry.day >= weekStart && entry.day <= weekEnd && entry.day !== today),
    upcoming: entries.filter((entry) => entry.day > weekEnd).slice(0, UPCOMING_LIMIT),
    recent: entries.filter((entry) => entry.day < today && entry.day >= today - RECENT_DAYS).reverse(),
  };
}

/** The Date at midnight UTC of a day number (to format in UTC). */
export const dayDate = (day) => new Date(day * DAY_MS);
