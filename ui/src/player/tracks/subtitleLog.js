import { create } from 'zustand';
import { redactText } from '../../text/redact.js';

// Enough for one support report; the oldest entries go first.
export const SUBTITLE_LOG_LIMIT = 300;

// Ids keep growing across clears, so a list keyed by them never reuses one.
const firstId = Date.now();

/** The short subtitle log copied for support next to the player engine's own log. */
export const useSubtitleLog = create(() => ({ entries: [], nextId: firstId }));

/**
 * Appends one entry. The text is redacted first: this log is pasted into
 * support requests, and the services' keys and tokens must never reach it.
 */
export function logSub(area, msg) {
  useSubtitleLog.setState(({ entries, nextId }) => {
    const entry = {
      id: nextId,
      time: new Date().toLocaleTimeString(),
      area: String(area ?? ''),
      msg: redactText(String(msg ?? '')),
    };
    const next = entries.length >= SUBTITLE_LOG_LIMIT ? entries.slice(entries.length - SUBTITLE_LOG_LIMIT + 1) : entries.slice();
    next.push(entry);
    return { entries: next, nextId: nextId + 1 };
  });
}

export function clearSubLogs() {
  useSubtitleLog.setState({ entries: [] });
}

/** One line per entry: "[time] (area) message". */
export function formatSubLog(entries) {
  return entries.map((entry) => `[${entry.time}] (${entry.area}) ${entry.msg}`).join('\n');
}
