// Content boxes (the visible part of a logo image) and natural sizes, for smart trim.

import { LruCache } from './LruCache.js';
import { createPersistentStore } from './persistentStore.js';
import { computeContentBox, isLoaded, withDownloadedImage } from './imageAnalysis.js';
import { boxesDiffer } from './pixels.js';

export const BOX_DOWNLOADS = 8;
export const BOX_STORE_KEY = 'kemra.logo-contentbox.v2';
export const DIMS_STORE_KEY = 'kemra.logo-dims.v2';

const boxMemory = new LruCache(5_000);
const dimsMemory = new LruCache(5_000);
const storedBoxes = createPersistentStore(BOX_STORE_KEY);
const storedDims = createPersistentStore(DIMS_STORE_KEY);
const inFlight = new Map();
const remeasured = new Set();
let boxDownloads = 0;

/** A box, null (measured, nothing visible) or undefined (never measured). */
export function getCachedContentBox(url) {
  if (!url) return undefined;
  const cached = boxMemory.get(url);
  if (cached !== undefined) return cached;
  return storedBoxes.has(url) ? storedBoxes.get(url) : undefined;
}

export function getCachedLogoDims(url) {
  if (!url) return undefined;
  return dimsMemory.get(url) ?? storedDims.get(url);
}

function storeBox(url, box) {
  boxMemory.set(url, box);
  storedBoxes.set(url, box);
}

function storeDims(url, w, h) {
  dimsMemory.set(url, { w, h });
  const current = storedDims.get(url);
  if (!current || current.w !== w || current.h !== h) storedDims.set(url, { w, h });
}

export async function measureContentBoxOf(image) {
  try {
    if (!(image?.naturalWidth > 0)) return null;
    if (typeof image.decode === 'function') await image.decode().catch(() => {});
    return computeContentBox(image);
  } catch {
    return null;
  }
}

/** Box and size of a URL's image, fetched for the purpose; null when 8 are running or on failure. */
export async function fetchContentBox(url) {
  if (boxDownloads >= BOX_DOWNLOADS || !window.fetchProxy?.fetchBinary) return null;
  boxDownloads += 1;
  try {
    return await withDownloadedImage(url, (image) => ({
      box: computeContentBox(image), w: image.naturalWidth, h: image.naturalHeight,
    }));
  } finally {
    boxDownloads -= 1;
  }
}

export async function measureLogoContentBox(url, image) {
  const cached = getCachedContentBox(url);
  if (cached !== undefined) {
    if (isLoaded(image)) {
      const dims = getCachedLogoDims(url);
      if (!dims || dims.w !== image.naturalWidth || dims.h !== image.naturalHeight) storeDims(url, image.naturalWidth, image.naturalHeight);
      if (!remeasured.has(url)) {
        remeasured.add(url);
        const box = await measureContentBoxOf(image);
        if (box && boxesDiffer(cached, box)) {
          storeBox(url, box);
          return box;
        }
      }
    }
    return cached;
  }
  const pending = inFlight.get(url);
  if (pending) return pending;
  const measurement = (async () => {
    let box = null;
    let size = null;
    if (isLoaded(image)) {
      box = await measureContentBoxOf(image);
      if (box) size = { w: image.naturalWidth, h: image.naturalHeight };
    }
    if (!box) {
      const downloaded = await fetchContentBox(url);
      if (downloaded) {
        box = downloaded.box;
        size = { w: downloaded.w, h: downloaded.h };
      }
    }
    if (box && size?.w > 0 && size?.h > 0) storeDims(url, size.w, size.h);
    storeBox(url, box);
    return box;
  })().finally(() => inFlight.delete(url));
  inFlight.set(url, measurement);
  return measurement;
}
