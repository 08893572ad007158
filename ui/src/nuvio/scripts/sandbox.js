// One provider-script run inside a fresh QuickJS runtime. The script's text is
// only ever evaluated by QuickJS, as the body of a function; what it can reach
// is the prepared environment and the host functions below. Every bound of a
// run is kept here: heap, stack, time, fetches, parsed HTML, result size.
import { PRELUDE, DRIVER } from './prelude.js';
import { createDocuments, cryptoFunctions, parseUrl } from './hostFunctions.js';

const MiB = 1024 * 1024;

export const RUN_LIMITS = Object.freeze({
  heapBytes: 64 * MiB,
  stackBytes: 1 * MiB,
  runMs: 30_000,
  fetches: 64,
  htmlBytes: 32 * MiB,
  resultBytes: 2 * MiB,
  resultItems: 500,
  logLines: 200,
});

// The bounds a run can hit, by the name its log line gives.
export const BOUNDS = Object.freeze({
  heap: 'heap', stack: 'stack', time: 'time', fetches: 'fetches', html: 'html', resultSize: 'result size', resultItems: 'result items',
});

class BoundHit extends Error {
  constructor(bound) {
    super(`bound ${bound}`);
    this.bound = bound;
  }
}

const failedAnswer = (url, text) => ({ ok: false, status: 0, statusText: text || 'Fetch failed', url, body: '', headers: {} });

function boundOfError(text) {
  if (/out of memory/i.test(text)) return BOUNDS.heap;
  if (/stack overflow/i.test(text)) return BOUNDS.stack;
  if (/interrupted/i.test(text)) return BOUNDS.time;
  return null;
}

/**
 * Runs `code` once. Options: `quickjs` (a loaded QuickJS module), `code`,
 * `scraperId`, `settings`, `args` ([content id, media type, season, episode]),
 * `fetch(request)` -> answer {ok, status, statusText, url, body, headers}
 * (it may reject: the script then sees status 0), `log(level, text)`,
 * `now`, `setTimer(fn, ms)` and `clearTimer(id)` (the clock of the run and
 * its timers), `limits`. Answers {result: the captured JSON text or null,
 * bound: the name of the bound hit or null}.
 */
export function runSandboxed({
  quickjs, code, scraperId = '', settings = {}, args = [], fetch, log = () => {},
  now = Date.now, setTimer = setTimeout, clearTimer = clearTimeout, limits = RUN_LIMITS,
}) {
  const runtime = quickjs.newRuntime();
  runtime.setMemoryLimit(limits.heapBytes);
  runtime.setMaxStackSize(limits.stackBytes);
  const vm = runtime.newContext();

  const deadline = now() + limits.runMs;
  let bound = null;
  let finished = false;
  let settle;
  const done = new Promise((resolve) => { settle = resolve; });
  const timers = new Map();
  const pending = new Set();
  let nextTimer = 0;
  let fetches = 0;
  let htmlBytes = 0;
  let logLines = 0;
  let outcome = { result: null, bound: null };

  const hit = (name) => {
    bound ??= name;
    throw new BoundHit(name);
  };
  const finish = (result) => {
    if (finished) return;
    finished = true;
    outcome = { result: bound ? null : result, bound };
    for (const timer of timers.values()) {
      clearTimer(timer.id);
      if (timer.fn.alive) timer.fn.dispose();
    }
    timers.clear();
    for (const deferred of pending) deferred.dispose();
    pending.clear();
    clearTimer(runTimer);
    settle(outcome);
  };

  // A recursion deep enough to exhaust the host's own stack before QuickJS
  // counts its limit surfaces as a host RangeError: the run is over then.
  const guard = (work) => {
    try {
      return work();
    } catch (error) {
      if (error instanceof BoundHit) throw error;
      bound ??= error instanceof RangeError ? BOUNDS.stack : BOUNDS.heap;
      finish(null);
      return undefined;
    }
  };

  // Stops endless loops, and any script code still running once a bound is hit.
  runtime.setInterruptHandler(() => {
    if (bound || finished) return true;
    if (now() > deadline) {
      bound = BOUNDS.time;
      return true;
    }
    return false;
  });

  const pump = () => {
    if (finished) return;
    const jobs = guard(() => runtime.executePendingJobs());
    if (!jobs) return;
    if (jobs.error) {
      const text = String(vm.dump(jobs.error)?.message ?? vm.dump(jobs.error));
      jobs.error.dispose();
      bound ??= boundOfError(text);
    }
    if (bound) finish(null);
  };

  const documents = createDocuments({
    onParse: (size) => {
      htmlBytes += size;
      if (htmlBytes > limits.htmlBytes) hit(BOUNDS.html);
    },
  });

  // Texts go straight across; only other values are dumped (as JSON inside the VM).
  const text = (handle) => {
    if (handle === undefined) return '';
    if (vm.typeof(handle) === 'string') return vm.getString(handle);
    return String(vm.dump(handle) ?? '');
  };
  const define = (name, fn) => {
    const handle = vm.newFunction(name, (...handles) => {
      try {
        return fn(...handles);
      } catch (error) {
        if (error instanceof BoundHit) return { error: vm.newError(error.message) };
        throw error;
      }
    });
    vm.setProp(vm.global, name, handle);
    handle.dispose();
  };
  const defineText = (name, fn) => define(name, (...handles) => {
    const result = fn(...handles.map(text));
    return result === undefined ? undefined : vm.newString(String(result));
  });

  for (const [name, fn] of Object.entries({ ...documents, ...cryptoFunctions, __parse_url: parseUrl })) {
    defineText(name, fn);
  }
  defineText('__log', (level, line) => {
    logLines += 1;
    if (logLines <= limits.logLines) log(level === 'error' || level === 'warn' ? level : 'info', line);
  });
  defineText('__capture_result', (json) => {
    if (json.length > limits.resultBytes) hit(BOUNDS.resultSize);
    let items;
    try {
      items = JSON.parse(json);
    } catch {
      items = null;
    }
    if (Array.isArray(items) && items.length > limits.resultItems) hit(BOUNDS.resultItems);
    finish(json);
  });
  defineText('__script_failed', (message) => {
    bound ??= boundOfError(message);
    finish('[]');
  });
  define('__set_timeout', (fnHandle, msHandle) => {
    nextTimer += 1;
    const key = nextTimer;
    const fn = fnHandle.dup();
    const ms = Math.max(0, Number(vm.getNumber(msHandle)) || 0);
    const id = setTimer(() => {
      timers.delete(key);
      if (finished) {
        fn.dispose();
        return;
      }
      const called = guard(() => vm.callFunction(fn, vm.undefined));
      if (!called) return;
      fn.dispose();
      if (called.error) {
        const message = text(called.error);
        called.error.dispose();
        bound ??= boundOfError(message);
      } else {
        called.value.dispose();
      }
      pump();
    }, ms);
    timers.set(key, { id, fn });
    return vm.newNumber(key);
  });
  define('__clear_timeout', (idHandle) => {
    const key = vm.getNumber(idHandle);
    const timer = timers.get(key);
    if (timer) {
      clearTimer(timer.id);
      timer.fn.dispose();
      timers.delete(key);
    }
  });
  define('__native_fetch', (...handles) => {
    const [url, method, headersJson, body, follow] = handles.map(text);
    fetches += 1;
    if (fetches > limits.fetches) hit(BOUNDS.fetches);
    let headers = {};
    try {
      headers = JSON.parse(headersJson) ?? {};
    } catch {
      headers = {};
    }
    const deferred = vm.newPromise();
    pending.add(deferred);
    Promise.resolve()
      .then(() => fetch({ url, method, headers, body, follow: follow !== 'false' }))
      .then((answer) => answer, (error) => failedAnswer(url, error?.message))
      .then((answer) => {
        if (finished) return;
        pending.delete(deferred);
        const value = vm.newString(JSON.stringify(answer ?? failedAnswer(url)));
        deferred.resolve(value);
        value.dispose();
        deferred.dispose();
        pump();
      });
    return deferred.handle.dup();
  });

  const constants = vm.evalCode(
    `globalThis.SCRAPER_ID = ${JSON.stringify(String(scraperId))}; globalThis.SCRAPER_SETTINGS = ${JSON.stringify(settings ?? {})};`,
  );
  if (constants.error) constants.error.dispose();
  else constants.value.dispose();

  const evaluate = (source, name) => {
    const evaluated = guard(() => vm.evalCode(source, name));
    if (!evaluated) return { ok: false, message: '' };
    if (evaluated.error) {
      const message = text(evaluated.error);
      evaluated.error.dispose();
      return { ok: false, message };
    }
    return { ok: true, value: evaluated.value };
  };

  const runTimer = setTimer(() => {
    bound ??= BOUNDS.time;
    finish(null);
  }, Math.max(0, deadline - now()));

  const prelude = evaluate(PRELUDE, 'environment.js');
  if (prelude.ok) prelude.value.dispose();
  // The script's own text, as the body of a function run once; a getStreams
  // it declares at its top level is that function's own, so it is published.
  const body = `${code}\n;try { if (typeof getStreams === 'function' && typeof globalThis.getStreams !== 'function') globalThis.getStreams = getStreams; } catch (e) {}`;
  const script = prelude.ok ? evaluate(`(function () {\n${body}\n}).call(globalThis);`, 'scraper.js') : prelude;
  if (!script.ok) {
    bound ??= boundOfError(script.message);
    if (!bound) log('error', `getStreams error: ${script.message}`);
    finish('[]');
  } else {
    script.value.dispose();
    const driver = evaluate(DRIVER, 'driver.js');
    if (driver.ok) {
      const argsHandle = vm.newArray();
      args.forEach((value, index) => {
        const item = value === undefined || value === null ? vm.undefined
          : typeof value === 'number' ? vm.newNumber(value) : vm.newString(String(value));
        vm.setProp(argsHandle, index, item);
        if (item !== vm.undefined) item.dispose();
      });
      const called = guard(() => vm.callFunction(driver.value, vm.undefined, argsHandle));
      if (!called) {
        // finished by the guard
      } else if (called.error) {
        bound ??= boundOfError(text(called.error));
        called.error.dispose();
        finish('[]');
      } else {
        called.value.dispose();
        argsHandle.dispose();
        driver.value.dispose();
        pump();
      }
    } else {
      finish('[]');
    }
  }

  return done.then((result) => {
    // A run cut short by a bound may leave values alive, which QuickJS treats
    // as fatal on disposal: its runtime is left to the worker's end.
    if (result.bound) return result;
    try {
      vm.dispose();
      runtime.dispose();
    } catch {
      // A run cut short may leave values alive; its worker ends with it anyway.
    }
    return result;
  });
}
