// How a schedule repeats: the label the cards show and the starts still to come.

export const DAY_SECONDS = 86_400;
const EVERY = 'every:';

/** Whether a schedule repeats: a recurrence other than none or "once". */
export const isRecurring = (recurrence) => Boolean(recurrence) && recurrence !== 'once';

/**
 * What a recurrence text says, for its label: { kind: 'once' | 'daily' | 'weekly' },
 * { kind: 'every', days } with the text after the colon as it stands, or
 * { kind: 'other', text } for a text the page does not know.
 */
export function describeRecurrence(recurrence) {
  if (!recurrence || recurrence === 'once') return { kind: 'once' };
  if (recurrence === 'daily' || recurrence === 'weekly') return { kind: recurrence };
  if (recurrence.startsWith(EVERY)) return { kind: 'every', days: recurrence.slice(EVERY.length) };
  return { kind: 'other', text: recurrence };
}

// Days between two runs, or null where the text gives no usable step.
function stepDays(recurrence) {
  if (recurrence === 'daily') return 1;
  if (recurrence === 'weekly') return 7;
  if (typeof recurrence !== 'string' || !recurrence.startsWith(EVERY)) return null;
  const days = Number.parseInt(recurrence.slice(EVERY.length), 10);
  return days > 0 ? days : null;
}

/** The schedule's own start and the following ones, one step apart (Unix seconds); none without a step. */
export function nextRuns(recurrence, start, count = 3) {
  const days = stepDays(recurrence);
  const first = Number(start);
  if (days === null || !Number.isFinite(first)) return [];
  return Array.from({ length: count }, (_, index) => first + index * days * DAY_SECONDS);
}

/** The edit dialog's recurrence choice: the kind and, for "every", its day count (3 unless it is a number). */
export function recurrenceChoice(recurrence) {
  if (typeof recurrence === 'string' && recurrence.startsWith(EVERY)) {
    const days = Number.parseInt(recurrence.slice(EVERY.length), 10);
    return { kind: 'every', days: Number.isNaN(days) ? 3 : days };
  }
  return { kind: recurrence || 'once', days: 3 };
}

/** The recurrence text a choice saves: "every:<days>" or the kind. */
export const recurrenceText = (kind, days) => (kind === 'every' ? `${EVERY}${days}` : kind);
