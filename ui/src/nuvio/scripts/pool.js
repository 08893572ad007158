// The runs of provider scripts: at most four at once, the rest wait in
// order. Each run has a hard end a little after its own time bound, when its
// worker is ended from outside, and it ends when its caller aborts.
export const MAX_CONCURRENT_RUNS = 4;
export const HARD_END_MS = 31_000;

/**
 * `startRun(job)` starts one run and answers {done: Promise<{result, bound}>,
 * terminate()}. `onBound(job, bound)` is told of a bound hit.
 */
export function createRunPool({
  startRun, maxConcurrent = MAX_CONCURRENT_RUNS, hardEndMs = HARD_END_MS,
  setTimer = setTimeout, clearTimer = clearTimeout, onBound = () => {},
}) {
  const waiting = [];
  let running = 0;

  const next = () => {
    while (running < maxConcurrent && waiting.length) {
      const entry = waiting.shift();
      if (entry.job.signal?.aborted) {
        entry.resolve({ result: null, bound: null });
        continue;
      }
      launch(entry);
    }
  };

  function launch({ job, resolve }) {
    running += 1;
    let ended = false;
    const run = startRun(job);
    const end = (outcome) => {
      if (ended) return;
      ended = true;
      running -= 1;
      clearTimer(timer);
      job.signal?.removeEventListener('abort', onAbort);
      run.terminate();
      if (outcome.bound) onBound(job, outcome.bound);
      resolve(outcome);
      next();
    };
    const timer = setTimer(() => end({ result: null, bound: 'time' }), hardEndMs);
    const onAbort = () => end({ result: null, bound: null });
    job.signal?.addEventListener('abort', onAbort, { once: true });
    run.done.then(end, () => end({ result: null, bound: null }));
  }

  return {
    /** Resolves to {result (captured text or null), bound (or null)}; never rejects. */
    run(job) {
      return new Promise((resolve) => {
        waiting.push({ job, resolve });
        next();
      });
    },
    get running() {
      return running;
    },
    get waiting() {
      return waiting.length;
    },
  };
}
