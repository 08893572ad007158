// One provider-script run per worker: a fresh QuickJS runtime holds the
// script; the worker's own globals stay outside it. Fetches go to the page as
// messages, and the page answers them.
import wasmUrl from '@jitl/quickjs-wasmfile-release-sync/wasm?url';
import { loadInterpreter } from './interpreter.js';
import { runSandboxed } from './sandbox.js';

// The interpreter's code, compiled once: a worker given the page's compiled
// module only instantiates it (a fresh instance, memory and runtime of its
// own); the first compiles it and hands it to the page for the next runs.
async function compiledInterpreter(given) {
  if (given) return given;
  let module;
  try {
    module = await WebAssembly.compileStreaming(fetch(wasmUrl));
  } catch {
    module = await WebAssembly.compile(await (await fetch(wasmUrl)).arrayBuffer());
  }
  try {
    self.postMessage({ type: 'module', module });
  } catch {
    // An engine that cannot pass compiled modules: each run compiles its own.
  }
  return module;
}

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
  const wasmModule = await compiledInterpreter(message.wasmModule);
  const quickjs = await loadInterpreter({ wasmModule });
  self.postMessage({ type: 'ready', startMs: performance.now() - started });
  const { code, scraperId, settings, args } = message.job;
  const outcome = await runSandboxed({
    quickjs, code, scraperId, settings, args,
    fetch: fetchThroughPage,
    log: (level, text) => self.postMessage({ type: 'log', level, text }),
  });
  self.postMessage({ type: 'done', ...outcome });
};
