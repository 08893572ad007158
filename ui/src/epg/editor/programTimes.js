import { toEpochMs } from '../descriptions.js';

const pad = (n) => String(n).padStart(2, '0');

/** An ISO time as the value of a local date-time field ("YYYY-MM-DDTHH:mm"); empty when unreadable. */
export function toLocalInput(iso) {
  const ms = toEpochMs(iso);
  if (!Number.isFinite(ms)) return '';
  const d = new Date(ms);
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}T${pad(d.getHours())}:${pad(d.getMinutes())}`;
}

/** A local date-time field's value as ISO UTC text; empty stays empty. */
export function fromLocalInput(value) {
  if (!value) return '';
  const ms = new Date(value).getTime();
  return Number.isFinite(ms) ? new Date(ms).toISOString() : '';
}

const shown = (program) => !program.is_deleted;

/** The first shown programme airing at `now`: started at or before it, ending after it. */
export function findAiringProgram(programs, now) {
  return programs.find((program) => {
    const start = toEpochMs(program.start);
    const end = toEpochMs(program.end);
    return shown(program) && Number.isFinite(start) && Number.isFinite(end) && start <= now && end > now;
  }) ?? null;
}

/** Where "Now" / "Upcoming" scrolls to: the airing programme, else the first shown one starting later. */
export function findJumpTarget(programs, now) {
  return findAiringProgram(programs, now)
    ?? programs.find((program) => shown(program) && toEpochMs(program.start) > now) ?? null;
}

/** A new custom programme id: "custom_", the time in ms, "_" and up to five base-36 characters. */
export function newCustomProgramId(now, random = Math.random) {
  return `custom_${now}_${random().toString(36).slice(2, 7)}`;
}

/** Short month, day, hour and minute in the UI language, on the guide's clock. */
export function formatProgramTime(iso, language, clockFormat) {
  const ms = toEpochMs(iso);
  if (!Number.isFinite(ms)) return '';
  return new Intl.DateTimeFormat(language || undefined, {
    month: 'short', day: 'numeric', hour: '2-digit', minute: '2-digit', hour12: clockFormat !== '24h',
  }).format(new Date(ms));
}
