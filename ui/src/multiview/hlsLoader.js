import { fetch as shellFetch } from '../shell/http.js';

// hls.js loads playlists and segments through the shell's HTTP client: the
// page's own scheme is a secure one, and provider streams are plain http on
// other origins, which the web view would refuse to fetch.

const now = () => (globalThis.performance?.now ? globalThis.performance.now() : Date.now());

function freshStats() {
  return {
    aborted: false, loaded: 0, retry: 0, total: 0, chunkCount: 0, bwEstimate: 0,
    loading: { start: 0, first: 0, end: 0 },
    parsing: { start: 0, end: 0 },
    buffering: { start: 0, first: 0, end: 0 },
  };
}

/** An hls.js loader class over `fetchFn` (the shell's fetch unless given). */
export function createShellLoader(fetchFn = shellFetch) {
  return class ShellLoader {
    constructor() {
      this.context = null;
      this.stats = freshStats();
      this.controller = null;
      this.timer = null;
    }

    load(context, config, callbacks) {
      this.context = context;
      this.stats = freshStats();
      const stats = this.stats;
      stats.loading.start = now();
      const controller = new AbortController();
      this.controller = controller;
      const headers = {};
      if (Number.isFinite(context.rangeEnd) && context.rangeEnd > 0) {
        headers.Range = `bytes=${context.rangeStart ?? 0}-${context.rangeEnd - 1}`;
      }
      // As hls.js's own loaders: the answer must begin within the first-byte limit, and the whole
      // load end within the load limit; a time-out lets hls.js retry.
      const policy = config?.loadPolicy ?? {};
      const loadLimit = Number.isFinite(policy.maxLoadTimeMs) ? policy.maxLoadTimeMs : (config?.timeout ?? 0);
      const firstByteLimit = Number.isFinite(policy.maxTimeToFirstByteMs) && policy.maxTimeToFirstByteMs > 0
        ? policy.maxTimeToFirstByteMs : loadLimit;
      const expire = (ms) => {
        clearTimeout(this.timer);
        if (!(ms > 0)) return;
        this.timer = setTimeout(() => {
          if (this.controller !== controller) return;
          this.abortInternal();
          callbacks.onTimeout?.(stats, context, null);
        }, ms);
      };
      expire(firstByteLimit);
      Promise.resolve()
        .then(() => fetchFn(context.url, { headers, signal: controller.signal }))
        .then(async (response) => {
          if (this.controller !== controller) return;
          stats.loading.first = now();
          expire(Math.max(1, loadLimit - (stats.loading.first - stats.loading.start)));
          if (!response.ok) {
            this.finish();
            callbacks.onError({ code: response.status, text: response.statusText || `HTTP ${response.status}` },
              context, response, stats);
            return;
          }
          const data = context.responseType === 'arraybuffer' ? await response.arrayBuffer() : await response.text();
          if (this.controller !== controller) return;
          const size = typeof data === 'string' ? data.length : data.byteLength;
          stats.loaded = size;
          stats.total = size;
          stats.loading.end = now();
          this.finish();
          callbacks.onSuccess({ url: response.url || context.url, data, code: response.status }, stats, context, response);
        })
        .catch((error) => {
          if (this.controller !== controller || stats.aborted) return;
          this.finish();
          callbacks.onError({ code: 0, text: String(error?.message ?? error) }, context, null, stats);
        });
    }

    finish() {
      clearTimeout(this.timer);
      this.timer = null;
      this.controller = null;
    }

    abortInternal() {
      const controller = this.controller;
      this.finish();
      this.stats.aborted = true;
      controller?.abort();
    }

    abort() {
      if (this.controller) this.abortInternal();
    }

    destroy() {
      this.abort();
      this.context = null;
    }
  };
}
