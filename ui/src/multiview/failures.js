// How many fatal stream errors came close together: the count starts again
// when the last one is older than the window.
export const FAILURE_WINDOW_MS = 30_000;
export const MAX_RECOVERIES = 3;

export function createFailureCounter(windowMs = FAILURE_WINDOW_MS) {
  let count = 0;
  let last = null;
  return {
    /** Counts a failure at `at` (ms) and answers the count. */
    fail(at) {
      if (last !== null && at - last > windowMs) count = 0;
      count += 1;
      last = at;
      return count;
    },
    reset() {
      count = 0;
      last = null;
    },
  };
}
