/** Whole minutes and two-digit seconds; minutes are not folded into hours (3725 gives "62:05"). */
export function formatResumeTime(seconds) {
  const total = Math.max(0, Math.floor(Number(seconds) || 0));
  return `${Math.floor(total / 60)}:${String(total % 60).padStart(2, '0')}`;
}
