// A memory map of answers kept for a while: an entry is used while younger
// than the given age. The maps only grow; they hold what the views asked for
// in one run of the page.
export function createTimedCache({ maxAgeMs, now = Date.now }) {
  const entries = new Map();
  return {
    get(key) {
      const entry = entries.get(key);
      return entry && now() - entry.time < maxAgeMs ? entry.data : undefined;
    },
    set(key, data) {
      entries.set(key, { data, time: now() });
    },
  };
}

export const METADATA_CACHE_MAX_AGE_MS = 30 * 60 * 1000;
