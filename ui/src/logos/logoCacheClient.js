// The page's side of the native logo cache. A logo URL resolves to the cached
// image as a data: URL when caching is on and the native side can provide it,
// else to the URL itself. Answers are remembered while the page stays loaded
// and one request per URL is in flight at a time. No operation rejects.

import { bridgeAvailable, invoke as shellInvoke } from '../shell/core.js';

export const BYTES_PER_MB = 1_048_576;
// Thousands of logos as data: URLs would otherwise hold hundreds of megabytes
// of text; beyond this the least recently used ones are dropped and asked again.
export const RESOLVED_LOGO_CAP_BYTES = 64 * BYTES_PER_MB;

export function createLogoCacheClient({
  invoke = shellInvoke, inShell = bridgeAvailable, capBytes = RESOLVED_LOGO_CAP_BYTES,
} = {}) {
  // URL -> data: URL, oldest use first.
  const resolvedLogoSources = new Map();
  // URLs the native side could not provide; they load as themselves until cleared.
  const failedLogoSources = new Set();
  const pendingLogoSources = new Map();
  let resolvedBytes = 0;

  const forget = (url) => {
    const text = resolvedLogoSources.get(url);
    if (text === undefined) return;
    resolvedLogoSources.delete(url);
    resolvedBytes -= text.length;
  };

  const remember = (url, text) => {
    forget(url);
    if (text.length > capBytes) return;
    resolvedLogoSources.set(url, text);
    resolvedBytes += text.length;
    for (const oldest of resolvedLogoSources.keys()) {
      if (resolvedBytes <= capBytes) break;
      forget(oldest);
    }
  };

  const recall = (url) => {
    const text = resolvedLogoSources.get(url);
    if (text === undefined) return undefined;
    resolvedLogoSources.delete(url);
    resolvedLogoSources.set(url, text);
    return text;
  };

  async function ask(url) {
    try {
      const answer = await invoke('get_cached_logo_path', { url });
      if (typeof answer === 'string' && answer !== '') {
        remember(url, answer);
        return answer;
      }
    } catch {
      // the logo loads from its own URL
    }
    failedLogoSources.add(url);
    return url;
  }

  function resolveCachedLogo(url, enabled = true) {
    if (!url || !enabled || !inShell()) return Promise.resolve(url);
    const known = recall(url);
    if (known !== undefined) return Promise.resolve(known);
    if (failedLogoSources.has(url)) return Promise.resolve(url);
    const pending = pendingLogoSources.get(url);
    if (pending) return pending;
    const request = ask(url).finally(() => pendingLogoSources.delete(url));
    pendingLogoSources.set(url, request);
    return request;
  }

  // The answer resolveCachedLogo would give without asking: the URL itself
  // when it loads as itself, the remembered copy, or undefined when only the
  // native side can tell.
  function peekCachedLogo(url, enabled = true) {
    if (!url || !enabled || !inShell() || failedLogoSources.has(url)) return url;
    return recall(url);
  }

  async function fetchLogoCacheStats(enabled = true, maxMb = 250, ttlDays = 30) {
    const maxBytes = Math.round(Number(maxMb) * BYTES_PER_MB) || 0;
    const fallback = { total_files: 0, total_bytes: 0, enabled, max_bytes: maxBytes, ttl_days: ttlDays };
    if (!inShell()) return fallback;
    try {
      return await invoke('get_logo_cache_stats', { enabled, maxBytes, ttlDays });
    } catch {
      return fallback;
    }
  }

  async function requestLogoCachePrune(maxBytes, ttlDays) {
    if (!inShell()) return false;
    try {
      await invoke('prune_logo_cache', { maxBytes, ttlDays });
      return true;
    } catch {
      return false;
    }
  }

  async function requestLogoCacheClear() {
    resolvedLogoSources.clear();
    failedLogoSources.clear();
    resolvedBytes = 0;
    if (!inShell()) return true;
    try {
      await invoke('clear_logo_cache');
      return true;
    } catch {
      return false;
    }
  }

  const memory = () => ({ entries: resolvedLogoSources.size, bytes: resolvedBytes, failed: failedLogoSources.size });

  return { resolveCachedLogo, peekCachedLogo, fetchLogoCacheStats, requestLogoCachePrune, requestLogoCacheClear, memory };
}

const client = createLogoCacheClient({ invoke: (...args) => shellInvoke(...args) });

export const {
  resolveCachedLogo, peekCachedLogo, fetchLogoCacheStats, requestLogoCachePrune, requestLogoCacheClear,
} = client;
/** What the page keeps of resolved logos: entries, bytes of data: URLs, failed URLs. */
export const logoCacheMemory = client.memory;

/** The start-up prune with the saved limits; does nothing while caching is off. */
export function pruneWithSettings(settings, prune = requestLogoCachePrune) {
  if (!settings?.logoCacheEnabled) return Promise.resolve(false);
  const megabytes = Number(settings.logoCacheMaxMb);
  return prune(megabytes > 0 ? Math.round(megabytes * BYTES_PER_MB) : 0, settings.logoCacheTtlDays ?? 30);
}
