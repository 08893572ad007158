// The page's client of the addon protocol: JSON resources fetched through the
// shell's HTTP service (the page's own fetch reaches no outside host), with
// the memory caches that keep returning views instant.
import i18n from '../i18n/index.js';
import { mapBackendError } from '../i18n/mapBackendError.js';
import { shellFetch } from '../platform/shellFetch.js';
import { redactText } from '../text/redact.js';
import { addonHasResource, addonManifestUrl, addonResourceUrl } from './addresses.js';

export const MANIFEST_CACHE_MS = 5 * 60_000;
// Stream addons may search trackers or debrid services before they answer.
const REQUEST_TIMEOUT_MS = 30_000;
// A catalog page or a series with every episode is the largest answer.
export const ADDON_MAX_BODY_BYTES = 16 * 1024 * 1024;

// Names aggregating addons give the meta they answer instead of an error.
const ERROR_NAME = /aio\s*streams?\s*[-\u2013\u2014]\s*error/i;

/** True for a meta name that stands for an error: empty, with "❌", or an aggregator's error title. */
export function isErrorPlaceholderName(name) {
  const text = String(name ?? '').trim();
  return text === '' || text.includes('\u274C') || ERROR_NAME.test(text);
}

const errorText = (error) => (typeof error === 'string' ? error : String(error?.message ?? error ?? ''));
const nameOf = (addon) => addon?.manifest?.name ?? addon?.id ?? '';
const listOf = (value) => (Array.isArray(value) ? value.filter((entry) => entry && typeof entry === 'object') : []);

/**
 * A client over `fetch` (the shell's HTTP fetch: (url, options) -> response)
 * and `now` () -> ms. Its caches live as long as the client.
 */
export function createAddonClient({ fetch = (url, options) => shellFetch(url, options), now = Date.now } = {}) {
  const manifests = new Map();
  const catalogs = new Map();
  const catalogsInFlight = new Map();
  const metas = new Map();
  const metasInFlight = new Map();
  // Bumped by every clear, so that an answer asked for before it is not kept.
  let generation = 0;

  async function fetchAddonJson(url) {
    const shown = redactText(url);
    let response;
    try {
      response = await fetch(url, {
        method: 'GET',
        headers: { Accept: 'application/json' },
        timeout: REQUEST_TIMEOUT_MS,
        maxBodyBytes: ADDON_MAX_BODY_BYTES,
      });
    } catch (error) {
      const text = redactText(errorText(error));
      throw new Error(mapBackendError(text) || text || i18n.t('stremio:addons.errors.fetchFailed', { url: shown }));
    }
    if (!response) throw new Error(i18n.t('stremio:addons.errors.fetchFailed', { url: shown }));
    if (!response.ok) throw new Error(i18n.t('stremio:addons.errors.httpStatus', { status: response.status, url: shown }));
    return response.json();
  }

  async function fetchAddonManifest(url) {
    const address = addonManifestUrl(url);
    const kept = manifests.get(address);
    if (kept && now() - kept.time < MANIFEST_CACHE_MS) return kept.manifest;
    const manifest = await fetchAddonJson(address);
    if (!manifest || typeof manifest !== 'object' || !manifest.id) {
      throw new Error(i18n.t('stremio:addons.errors.notAManifest', { url: redactText(address) }));
    }
    manifests.set(address, { manifest, time: now() });
    return manifest;
  }

  // One request per key at a time; a completed answer is kept, a failure is not.
  function shared(key, done, inFlight, work) {
    if (done.has(key)) return Promise.resolve(done.get(key));
    if (inFlight.has(key)) return inFlight.get(key);
    const asked = generation;
    const request = work().then(
      (value) => {
        if (inFlight.get(key) === request) inFlight.delete(key);
        if (value != null && asked === generation) done.set(key, value);
        return value;
      },
      (error) => {
        if (inFlight.get(key) === request) inFlight.delete(key);
        throw error;
      },
    );
    inFlight.set(key, request);
    return request;
  }

  const catalogUrl = (baseUrl, type, catalogId, extra) => addonResourceUrl(baseUrl, 'catalog', type, catalogId, extra);

  function fetchCatalog(baseUrl, type, catalogId, extra) {
    const url = catalogUrl(baseUrl, type, catalogId, extra);
    return shared(url, catalogs, catalogsInFlight, async () => {
      const answer = await fetchAddonJson(url);
      return { ...(answer && typeof answer === 'object' ? answer : {}), metas: listOf(answer?.metas) };
    });
  }

  const peekCatalog = (baseUrl, type, catalogId, extra) => catalogs.get(catalogUrl(baseUrl, type, catalogId, extra));

  function fetchMeta(addons, type, id) {
    const key = `${type}:${id}`;
    return shared(key, metas, metasInFlight, async () => {
      for (const addon of listOf(addons).filter((entry) => addonHasResource(entry, 'meta'))) {
        try {
          const answer = await fetchAddonJson(addonResourceUrl(addon.baseUrl, 'meta', type, id));
          const meta = answer?.meta;
          if (meta && typeof meta === 'object' && !isErrorPlaceholderName(meta.name)) return meta;
        } catch {
          // the next addon may know the title
        }
      }
      return null;
    });
  }

  // Every addon with the resource at once; answers join the result as they arrive.
  async function fanOut(addons, resource, type, id, extra, field, onBatch) {
    const result = [];
    await Promise.all(listOf(addons).filter((addon) => addonHasResource(addon, resource)).map(async (addon) => {
      let entries;
      try {
        const answer = await fetchAddonJson(addonResourceUrl(addon.baseUrl, resource, type, id, extra));
        entries = listOf(answer?.[field]).map((entry) => ({ ...entry, addonName: nameOf(addon) }));
      } catch {
        return;
      }
      result.push(...entries);
      try {
        onBatch?.(entries, addon);
      } catch {
        // a listener's fault does not end the fan-out
      }
    }));
    return result;
  }

  const fetchStreams = (addons, type, id, onBatch) => fanOut(addons, 'stream', type, id, null, 'streams', onBatch);

  async function fetchSubtitles(addons, type, id, extra) {
    const found = await fanOut(addons, 'subtitles', type, id, extra, 'subtitles');
    return found.filter((entry) => typeof entry.url === 'string' && entry.url !== '');
  }

  function clearAddonCaches() {
    generation += 1;
    catalogs.clear();
    catalogsInFlight.clear();
    metas.clear();
    metasInFlight.clear();
  }

  return {
    fetchAddonJson, fetchAddonManifest, fetchCatalog, peekCatalog, fetchMeta, fetchStreams, fetchSubtitles,
    clearAddonCaches,
  };
}

/** The page's one client: its caches are shared by the Stremio and Nuvio pages. */
export const addonClient = createAddonClient();
export const {
  fetchAddonJson, fetchAddonManifest, fetchCatalog, peekCatalog, fetchMeta, fetchStreams, fetchSubtitles,
  clearAddonCaches,
} = addonClient;
