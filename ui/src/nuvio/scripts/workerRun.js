// A run in its own worker, with the page's side of its fetches: the shell's
// HTTP service, public addresses only, bounded in size, time and redirects.
import { shellFetch } from '../../platform/shellFetch.js';

export const FETCH_BODY_LIMIT = 8 * 1024 * 1024;
export const FETCH_TIMEOUT_MS = 15_000;
export const FETCH_MAX_REDIRECTS = 5;

const failed = (url, text) => ({ ok: false, status: 0, statusText: text || 'Fetch failed', url, body: '', headers: {} });

/** One fetch a script asked for, as the answer handed back to it. */
export async function scriptFetch(request, { fetchImpl = shellFetch, signal } = {}) {
  const { url } = request;
  if (!/^https?:\/\//i.test(url)) return failed(url, 'Only http and https addresses can be fetched');
  try {
    const method = request.method || 'GET';
    const response = await fetchImpl(url, {
      method,
      headers: request.headers ?? {},
      body: request.body && method !== 'GET' && method !== 'HEAD' ? request.body : undefined,
      publicOnly: true,
      maxBodyBytes: FETCH_BODY_LIMIT,
      timeout: FETCH_TIMEOUT_MS,
      maxRedirections: request.follow === false ? 0 : FETCH_MAX_REDIRECTS,
      signal,
    });
    const headers = {};
    response.headers?.forEach?.((value, name) => { headers[name] = value; });
    return {
      ok: response.ok, status: response.status, statusText: response.statusText ?? '', url: response.url || url,
      body: await response.text(), headers,
    };
  } catch (error) {
    return failed(url, error?.message);
  }
}

const createWorker = () => new Worker(new URL('./runner.worker.js', import.meta.url), { type: 'module' });

/**
 * Starts `job` ({code, scraperId, settings, args}) in a new worker; answers
 * {done, terminate} for the run pool. `onLog(level, text)` hears the script's
 * console, `onReady(ms)` the sandbox's start time; `interpreter` ({module})
 * keeps the interpreter's compiled code for the runs after the first.
 */
export function startWorkerRun(job, { makeWorker = createWorker, fetchImpl, onLog = () => {}, onReady = () => {}, interpreter = {} } = {}) {
  const worker = makeWorker();
  const fetches = new AbortController();
  let settle;
  const done = new Promise((resolve, reject) => {
    settle = resolve;
    worker.onerror = (event) => {
      onLog('error', `the script worker failed: ${event?.message || 'no reason given'}`);
      reject(new Error(event?.message || 'worker failed'));
    };
  });
  worker.onmessage = async (event) => {
    const message = event.data;
    if (message?.type === 'fetch') {
      const answer = await scriptFetch(message.request, { fetchImpl, signal: fetches.signal });
      if (!fetches.signal.aborted) worker.postMessage({ type: 'fetchAnswer', id: message.id, answer });
    } else if (message?.type === 'log') {
      onLog(message.level, String(message.text));
    } else if (message?.type === 'module') {
      interpreter.module ??= message.module;
    } else if (message?.type === 'ready') {
      onReady(message.startMs);
    } else if (message?.type === 'done') {
      settle({ result: message.result ?? null, bound: message.bound ?? null });
    }
  };
  const run = { code: job.code, scraperId: job.scraperId, settings: job.settings, args: job.args };
  worker.postMessage({ type: 'run', job: run, wasmModule: interpreter.module ?? null });
  return {
    done,
    terminate() {
      fetches.abort();
      worker.terminate();
    },
  };
}
