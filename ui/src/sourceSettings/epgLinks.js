// What the EPG Sources tab does to the global guide links: their order, the
// add and edit rules (what keeps a link's due state), removal with its cache
// file and the guide pins naming it, and the card's texts. Every dependency
// can be replaced, so tests run these on their own fakes.

import { releaseFeedPinsOfFeed } from '../epg/index.js';
import { useSettingsStore } from '../settings/store.js';
import { GLOBAL_FEED_PREFIX, cleanupGlobalEpgCache, sortLinks, syncGlobalEpgLinkStandalone } from '../sync/index.js';

export const feedOfLink = (linkId) => `${GLOBAL_FEED_PREFIX}${linkId}`;

const sameSet = (a, b) => a.length === b.length && new Set([...a, ...b]).size === a.length;
const idsOf = (link) => (Array.isArray(link?.sourceIds) ? link.sourceIds.map(String) : []);

/** The links in the tab's order; `display_order` absent sorts last. */
export const orderedLinks = (links) => sortLinks(Array.isArray(links) ? links : []);

/**
 * The ordered links with the one at `from` moved to `to`, every link numbered
 * by its new place; null when the move goes nowhere.
 */
export function moveLink(ordered, from, to) {
  if (from === to || from < 0 || to < 0 || from >= ordered.length || to >= ordered.length) return null;
  const next = [...ordered];
  const [moved] = next.splice(from, 1);
  next.splice(to, 0, moved);
  return next.map((link, index) => ({ ...link, display_order: index }));
}

/** The dialog's first problem as a dictionary key, or null. */
export function validateLinkForm(form) {
  if (!form.name.trim()) return 'sources.epgSources.errNameRequired';
  if (!form.url.trim()) return 'sources.epgSources.errUrlRequired';
  if (form.sourceIds.length === 0) return 'sources.epgSources.errSourcesRequired';
  return null;
}

/** The dialog's fields for a link (empty for a new one). */
export function linkForm(link = null) {
  return {
    name: link?.name ?? '',
    url: link?.url ?? '',
    saveEntireEpg: link?.saveEntireEpg === true,
    sourceIds: idsOf(link),
  };
}

/**
 * The stored link after the dialog: an edit keeps the record's sync marks and
 * order, but a new URL or another set of sources makes it due for every
 * source again. Answers {link, removedSourceIds}.
 */
export function applyLinkForm(form, existing, newId) {
  const fields = {
    name: form.name.trim(),
    url: form.url.trim(),
    sourceIds: [...form.sourceIds],
    saveEntireEpg: form.saveEntireEpg === true,
  };
  if (!existing) return { link: { id: newId(), ...fields }, removedSourceIds: [] };
  const before = idsOf(existing);
  const link = { ...existing, ...fields };
  const moved = fields.url !== String(existing.url ?? '').trim() || !sameSet(before, fields.sourceIds);
  if (moved && existing.lastSyncResult) {
    link.lastSyncResult = { ...existing.lastSyncResult, perSourceSyncedAt: {} };
  }
  const kept = new Set(fields.sourceIds);
  return { link, removedSourceIds: before.filter((id) => !kept.has(id)) };
}

/** The last run's age: "Never synced", "Just now", then minutes, hours and days. */
export function lastRunText(t, at, now) {
  const ms = Number(at);
  if (!at || !Number.isFinite(ms)) return t('settings:sources.neverSynced');
  const minutes = Math.floor(Math.max(0, now - ms) / 60_000);
  if (minutes < 1) return t('settings:sources.justNow');
  if (minutes < 60) return t('time:minuteAgo', { count: minutes });
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return t('time:hourAgo', { count: hours });
  return t('time:dayAgo', { count: Math.floor(hours / 24) });
}

function defaults() {
  return {
    links: () => useSettingsStore.getState().globalEpgLinks ?? [],
    saveLinks: (links) => useSettingsStore.getState().setGlobalEpgLinks(links),
    syncLink: (link, onProgress) => syncGlobalEpgLinkStandalone(link, onProgress),
    cleanupCache: (linkId) => cleanupGlobalEpgCache(linkId),
    releasePins: (feed, sourceIds) => releaseFeedPinsOfFeed(feed, sourceIds),
    newId: () => globalThis.crypto.randomUUID(),
  };
}

export function createEpgLinkActions(overrides = {}) {
  const deps = { ...defaults(), ...overrides };
  const stored = () => (Array.isArray(deps.links()) ? deps.links() : []);

  return {
    ordered: () => orderedLinks(stored()),

    /** Moves a link in the tab's order and writes every link's new number. */
    async move(from, to) {
      const next = moveLink(orderedLinks(stored()), from, to);
      if (next) await deps.saveLinks(next);
    },

    /**
     * Stores the dialog's link (`existing` null for a new one); answers
     * {released}, the pins of sources taken off the link that were released.
     */
    async save(form, existing) {
      const { link, removedSourceIds } = applyLinkForm(form, existing, deps.newId);
      const links = stored();
      await deps.saveLinks(existing
        ? links.map((entry) => (String(entry.id) === String(existing.id) ? link : entry))
        : [...links, link]);
      const released = removedSourceIds.length > 0 ? await deps.releasePins(feedOfLink(link.id), removedSourceIds) : 0;
      return { link, released };
    },

    /** Removes a link, empties its cache file and releases every pin naming it; answers {released}. */
    async remove(link) {
      await deps.saveLinks(stored().filter((entry) => String(entry.id) !== String(link.id)));
      await deps.cleanupCache(link.id);
      return { released: await deps.releasePins(feedOfLink(link.id)) };
    },

    sync: (link, onProgress) => deps.syncLink(link, onProgress),
  };
}
