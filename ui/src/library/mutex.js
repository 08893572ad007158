/** Runs queued functions one at a time, in call order. */
export class Mutex {
  _queue = Promise.resolve();

  /** Queues fn behind everything queued before; answers fn's result or failure. */
  run(fn) {
    const result = this._queue.then(() => fn());
    // A failed item must not stop the items behind it.
    this._queue = result.catch(() => {});
    return result;
  }
}
