// Light/dark verdicts of logos: dark logos get a light tile behind them.

import { LruCache } from './LruCache.js';
import { createPersistentStore } from './persistentStore.js';
import { isLoaded, measureLogoLuminance, withDownloadedImage } from './imageAnalysis.js';
import { verdictOfLuminance } from './pixels.js';

export const VERDICT_MAX_AGE_MS = 604_800_000;
export const LUMINANCE_SLOTS = 8;
export const SLOT_WAIT_MS = 15_000;
export const VERDICT_STORE_KEY = 'kemra.logo-luminance.v1';

const memory = new LruCache(5_000, VERDICT_MAX_AGE_MS);
const inFlight = new Map();

const isVerdict = (value) => value === 'dark' || value === 'light';

const stored = createPersistentStore(VERDICT_STORE_KEY, {
  normalise(object) {
    const now = Date.now();
    const entries = {};
    for (const [url, entry] of Object.entries(object)) {
      if (isVerdict(entry)) entries[url] = { v: entry, t: now };
      else if (typeof entry?.v === 'string' && typeof entry?.t === 'number') entries[url] = entry;
    }
    return entries;
  },
});

/** Download slots for luminance analysis: at most 8 at a time, others wait in order up to 15 s. */
export function createSlots(limit = LUMINANCE_SLOTS, waitMs = SLOT_WAIT_MS) {
  let taken = 0;
  const queue = [];
  return {
    acquire() {
      if (taken < limit) {
        taken += 1;
        return Promise.resolve(true);
      }
      return new Promise((resolve) => {
        const waiter = { resolve };
        waiter.timer = setTimeout(() => {
          queue.splice(queue.indexOf(waiter), 1);
          resolve(false);
        }, waitMs);
        queue.push(waiter);
      });
    },
    release() {
      const next = queue.shift();
      if (next) {
        clearTimeout(next.timer);
        next.resolve(true);
      } else {
        taken = Math.max(0, taken - 1);
      }
    },
    get taken() {
      return taken;
    },
  };
}

const slots = createSlots();

/** Luminance of a URL's image, fetched for the purpose; null when not measured. */
export async function fetchLogoLuminance(url) {
  if (!window.fetchProxy?.fetchBinary) return null;
  if (!(await slots.acquire())) return null;
  try {
    return await withDownloadedImage(url, measureLogoLuminance);
  } finally {
    slots.release();
  }
}

export function getFreshLogoVerdict(url) {
  const cached = memory.get(url);
  if (cached) return cached;
  const entry = stored.get(url);
  return entry && Date.now() - entry.t < VERDICT_MAX_AGE_MS ? entry.v : undefined;
}

/** The verdict for a tile's first paint, however old. */
export function getCachedLogoVerdict(url) {
  if (!url) return undefined;
  return memory.get(url) ?? stored.get(url)?.v;
}

export function storeLogoVerdict(url, verdict) {
  memory.set(url, verdict);
  const entry = stored.get(url);
  if (!entry || entry.v !== verdict || Date.now() - entry.t >= VERDICT_MAX_AGE_MS) stored.set(url, { v: verdict, t: Date.now() });
}

export function clearLogoVerdicts() {
  memory.clear();
  stored.clear();
}

/** The verdict for a logo, measured from its displayed image when readable, else from a download. */
export function analyseLogoVerdict(url, image) {
  const fresh = getFreshLogoVerdict(url);
  if (fresh) return Promise.resolve(fresh);
  const pending = inFlight.get(url);
  if (pending) return pending;
  const analysis = (async () => {
    let luminance = null;
    if (isLoaded(image)) {
      try {
        luminance = measureLogoLuminance(image);
      } catch {
        luminance = null;
      }
    }
    if (luminance === null) luminance = await fetchLogoLuminance(url);
    const verdict = luminance === null ? 'light' : verdictOfLuminance(luminance);
    storeLogoVerdict(url, verdict);
    return verdict;
  })().finally(() => inFlight.delete(url));
  inFlight.set(url, analysis);
  return analysis;
}
