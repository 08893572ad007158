// One queue for every TVmaze detail request of the page: tasks run one at a
// time, and at most `limit` of them start in any `windowMs`, so a long list of
// stale shows stays inside the service's rate limit.

const sleepFor = (ms) => new Promise((resolve) => { setTimeout(resolve, ms); });

export function createRequestQueue({ limit = 20, windowMs = 10_000, marginMs = 50, now = () => Date.now(), sleep = sleepFor } = {}) {
  const tasks = [];
  let starts = [];
  let running = false;
  let idleWaiters = [];

  async function drain() {
    running = true;
    while (tasks.length > 0) {
      const current = now();
      starts = starts.filter((start) => current - start < windowMs);
      if (starts.length >= limit) {
        await sleep(windowMs - (current - starts[0]) + marginMs);
        continue;
      }
      starts.push(current);
      const { task, resolve, reject } = tasks.shift();
      try {
        resolve(await task());
      } catch (error) {
        reject(error);
      }
    }
    running = false;
    const waiters = idleWaiters;
    idleWaiters = [];
    waiters.forEach((wake) => wake());
  }

  return {
    /** Queues `task` (a function giving a promise); the answer settles as the task does. */
    add(task) {
      const done = new Promise((resolve, reject) => { tasks.push({ task, resolve, reject }); });
      if (!running) drain();
      return done;
    },
    get idle() {
      return !running && tasks.length === 0;
    },
    /** Settles once the queue is empty and no task runs, whoever queued the tasks. */
    whenIdle() {
      if (!running && tasks.length === 0) return Promise.resolve();
      return new Promise((resolve) => { idleWaiters.push(resolve); });
    },
  };
}

/** The page-wide queue; it survives the calendar view's unmounting. */
export const tvmazeRequestQueue = createRequestQueue();
