// One provider-script run per worker: a fresh QuickJS runtime holds the
// script; the worker's own globals stay outside it. Fetches go to the page as
// messages, and the page answers them.
import { newQuickJSWASMModuleFromVariant } from 'quickjs-emscripten-core';
import variant from '@jitl/quickjs-wasmfile-release-sync';
import { runSandboxed } from './sandbox.js';

const answers = new Map();
let nextFetch = 0;

function fetchThroughPage(request) {
  nextFetch += 1;
  const id = nextFetch;
  return new Promise((resolve) => {
    answers.set(id, resolve);
    self.postMessage({ type: 'fetch', id, request });
  });
}

self.onmessage = async (event) => {
  const message = event.data;
  if (message?.type === 'fetchAnswer') {
    const resolve = answers.get(message.id);
    answers.delete(message.id);
    resolve?.(message.answer);
    return;
  }
  if (message?.type !== 'run') return;
  const started = performance.now();
  const quickjs = await newQuickJSWASMModuleFromVariant(variant);
  self.postMessage({ type: 'ready', startMs: performance.now() - started });
  const { code, scraperId, settings, args } = message.job;
  const outcome = await runSandboxed({
    quickjs, code, scraperId, settings, args,
    fetch: fetchThroughPage,
    log: (level, text) => self.postMessage({ type: 'log', level, text }),
  });
  self.postMessage({ type: 'done', ...outcome });
};
