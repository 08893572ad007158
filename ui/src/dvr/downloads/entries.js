// What the downloads tab derives from one download entry, kept apart from the
// view so that each rule can be read and tested on its own.
import { formsMatch, nameForms } from '../../epg/index.js';

// Episode downloads are titled "Show - S01E02" or "Show - S01E02 - Pilot".
const EPISODE_TITLE = /^(.+?) - (S\d+E\d+)(?: - (.+))?$/;

/** The card's heading and, for an episode title, its "S01E02 · Pilot" subtitle (else null). */
export function splitTitle(title) {
  const text = String(title ?? '');
  const match = EPISODE_TITLE.exec(text);
  if (!match) return { heading: text, subtitle: null };
  const [, name, code, episode] = match;
  return { heading: name, subtitle: episode ? `${code} · ${episode}` : code };
}

/**
 * The text key of the status badge, or null for a completed download. A running
 * download that reports a stage is past its transfer: subtitle extraction or
 * the remux that follows it.
 */
export function badgeKey(entry) {
  switch (entry.status) {
    case 'completed':
      return null;
    case 'downloading':
      if (!entry.statusText) return 'dvr:downloadsTab.badgeDownloading';
      return /subtitle/i.test(entry.statusText) ? 'dvr:downloadsTab.badgeExtractingSubtitles' : 'dvr:downloadsTab.badgePostProcessing';
    case 'queued':
      return 'dvr:downloadsTab.badgeQueued';
    case 'paused':
      return 'dvr:downloadsTab.badgePaused';
    case 'failed':
      return 'dvr:downloadsTab.badgeFailed';
    default:
      return 'dvr:downloadsTab.badgeCanceled';
  }
}

/** How many subtitle tracks a stage text says are being extracted, or null when it names no number. */
export function extractionCount(statusText) {
  const text = String(statusText ?? '');
  const match = /Extracting (\d+) subtitle/i.exec(text) ?? /(\d+)\s*stream/i.exec(text);
  return match ? Number(match[1]) : null;
}

/** The second line shown while a finished transfer is post-processed. */
export function extractionLine(statusText, t) {
  const count = extractionCount(statusText);
  return count === null ? t('dvr:downloadsTab.extractingSubtitles') : t('dvr:downloadsTab.extractingCount', { count });
}

// The header's chips in their order; "ended" gathers every status that is not one of the others.
export const CHIPS = [
  { group: 'downloading', textKey: 'dvr:downloadsTab.chipDownloading', titleKey: 'dvr:downloadsTab.chipDownloadingTitle' },
  { group: 'queued', textKey: 'dvr:downloadsTab.chipQueued', titleKey: 'dvr:downloadsTab.chipQueuedTitle' },
  { group: 'paused', textKey: 'dvr:downloadsTab.chipPaused', titleKey: 'dvr:downloadsTab.chipPausedTitle' },
  { group: 'completed', textKey: 'dvr:downloadsTab.chipCompleted', titleKey: 'dvr:downloadsTab.chipCompletedTitle' },
  { group: 'ended', textKey: 'dvr:downloadsTab.chipEnded', titleKey: 'dvr:downloadsTab.chipEndedTitle' },
];

const LIVE_GROUPS = new Set(['downloading', 'queued', 'paused', 'completed']);

/** The chips worth showing: each group with its count, only when the count is above 0. */
export function chipCounts(downloads) {
  const counts = new Map();
  for (const entry of downloads) {
    const group = LIVE_GROUPS.has(entry.status) ? entry.status : 'ended';
    counts.set(group, (counts.get(group) ?? 0) + 1);
  }
  return CHIPS.filter((chip) => counts.has(chip.group)).map((chip) => ({ ...chip, count: counts.get(chip.group) }));
}

/** Whether "Clear Completed/Failed" has anything to clear: an entry neither running nor waiting. */
export function hasClearable(downloads) {
  return downloads.some((entry) => entry.status !== 'downloading' && entry.status !== 'queued');
}

/** Each entry with the folded forms of its title and save path, so a search folds only its query. */
export function searchable(downloads) {
  return downloads.map((entry) => ({ entry, title: nameForms(entry.title), path: nameForms(entry.savePath) }));
}

/** The entries whose title or save path holds every word of the query (searchWords; null keeps all). */
export function matchingEntries(indexed, words) {
  return indexed.filter(({ title, path }) => formsMatch(title, words) || formsMatch(path, words))
    .map(({ entry }) => entry);
}

/** The recording-like record the host plays a finished download from. */
export function playRecord(entry, channelName) {
  const seconds = Math.floor(Number(entry.addedAt) / 1000);
  return {
    file_path: entry.savePath,
    filename: '',
    channel_name: channelName,
    program_title: entry.title,
    status: 'completed',
    auto_delete_policy: 'keep_forever',
    created_at: seconds,
    actual_start: seconds,
    scheduled_start: seconds,
    scheduled_end: seconds,
  };
}

const clampPercent = (value) => Math.min(100, Math.max(0, Number(value) || 0));

/** How much of a finished download was watched, in percent, or null when that is not known. */
export function watchedPercent(entry) {
  if (entry.status !== 'completed' || !entry.watchProgressSeconds || !entry.durationSecs) return null;
  return clampPercent((entry.watchProgressSeconds / entry.durationSecs) * 100);
}

/** The width of a progress bar: the entry's percent within 0-100. */
export function progressPercent(entry) {
  return clampPercent(entry.progress);
}
