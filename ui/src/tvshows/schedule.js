import { endpoint } from '../platform/endpoints.js';
import { shellFetch } from '../platform/shellFetch.js';

// Kinds of programme the day schedule leaves out: they are not episodes one tracks.
const LEFT_OUT_TYPES = new Set(['Talk Show', 'News', 'Game Show', 'Sports', 'Variety']);

/** The show of a schedule entry: its own, else the embedded one. */
export const scheduleShow = (entry) => entry?.show ?? entry?._embedded?.show ?? null;

/** The entries worth listing: with a show, of a kept type, in English or of no stated language. */
export function filterSchedule(entries) {
  return (Array.isArray(entries) ? entries : []).filter((entry) => {
    const show = scheduleShow(entry);
    if (!show) return false;
    if (LEFT_OUT_TYPES.has(show.type)) return false;
    return !show.language || show.language === 'English';
  });
}

/** The network or web channel name of a schedule entry's show. */
export const scheduleChannelName = (show) => show?.network?.name ?? show?.webChannel?.name ?? null;

/** TVmaze's US schedule of one day (YYYY-MM-DD), through the shell's HTTP service. */
export async function fetchSchedule(day, { fetch = shellFetch } = {}) {
  const response = await fetch(`${endpoint('tvmaze')}/schedule?country=US&date=${encodeURIComponent(day)}`, {
    headers: { Accept: 'application/json' },
  });
  if (!response.ok) throw new Error(`Failed to fetch schedule for ${day}`);
  return response.json();
}
