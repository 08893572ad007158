// The page's one plugin store and script runner: scripts run in workers,
// their fetches go through the shell, their lines into the debug log.
import { mapBackendError } from '../../i18n/mapBackendError.js';
import { fetchProxy } from '../../platform/fetchProxy.js';
import { debugLog } from '../../platform/debug.js';
import * as shellLog from '../../shell/log.js';
import { redactText } from '../../text/redact.js';
import { bindStoreToAppKv } from '../../vod/index.js';
import { createRunPool } from './pool.js';
import { createScriptStreams } from './scriptStreams.js';
import { bindPluginStore, createNuvioPluginStore } from './store.js';
import { startWorkerRun } from './workerRun.js';

async function fetchText(url) {
  const answer = await fetchProxy.fetch(url);
  if (!answer.success) throw new Error(mapBackendError(answer.error) || String(answer.error ?? ''));
  if (!answer.data) throw new Error(`No data returned for ${url}`);
  if (!answer.data.ok) throw new Error(`HTTP ${answer.data.status} for ${url}`);
  return answer.data.text;
}

// How installs and removals reach the profile; the Nuvio account fills it in.
const pushLink = { canPush: () => false, pushPlugins: async () => {} };

/** Sets how the repository list is saved to the signed-in profile: {canPush (), pushPlugins (rows)}. */
export function setPluginPushLink(link) {
  Object.assign(pushLink, link);
}

export const useNuvioPluginStore = createNuvioPluginStore({
  fetchText,
  canPush: () => pushLink.canPush(),
  pushPlugins: (rows) => pushLink.pushPlugins(rows),
  errorText: (error) => (error?.message ? mapBackendError(error.message) : ''),
});

let binding = null;
/** Reads the stored repositories and scrapers and keeps them stored; once. */
export function startNuvioPlugins() {
  binding ??= bindPluginStore(useNuvioPluginStore, bindStoreToAppKv);
  return binding.whenReady;
}

const logLine = (level, text) => {
  shellLog[level === 'warn' ? 'warn' : 'info'](redactText(text)).catch(() => {});
};

// Who hears each sandbox's start time (ms from the worker's start until its
// interpreter is ready): the benchmark.
const startListeners = new Set();
/** Calls `listener({scraperId, startMs})` for every run's sandbox start; answers the removal. */
export function observeSandboxStarts(listener) {
  startListeners.add(listener);
  return () => startListeners.delete(listener);
}

let streams = null;
function scriptStreams() {
  if (streams) return streams;
  let boundLine = () => {};
  const interpreter = { module: null };
  const pool = createRunPool({
    startRun: (job) => startWorkerRun(job, {
      interpreter,
      onLog: (level, text) => debugLog[level]?.(`[Nuvio scripts] ${job.scraperName}: ${text}`),
      onReady: (startMs) => startListeners.forEach((listener) => listener({ scraperId: job.scraperId, startMs })),
    }),
    onBound: (job, bound) => boundLine(job, bound),
  });
  streams = createScriptStreams({ getState: useNuvioPluginStore.getState, pool, logLine });
  boundLine = streams.boundLine;
  return streams;
}

/** The provider-script streams of a title; see createScriptStreams. */
export async function fetchScriptStreams(meta, type, season, episode, options) {
  await startNuvioPlugins();
  return scriptStreams().fetchScriptStreams(meta, type, season, episode, options);
}
