export const MIN_RESUME_SECONDS = 10;
export const COMPLETED_FRACTION = 0.95;

/** Where an episode starts: its saved position when unfinished and past 10 s, else 0. */
export function resumePosition(history) {
  if (!history) return 0;
  const position = Number(history.position ?? history.progress_seconds ?? 0);
  const duration = Number(history.total_duration ?? history.duration ?? 0);
  const completed = history.completed === true || history.completed === 1
    || (duration > 0 && position / duration >= COMPLETED_FRACTION);
  return !completed && position > MIN_RESUME_SECONDS ? position : 0;
}
