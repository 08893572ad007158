// Global guide links: one XMLTV URL shared by several sources, downloaded
// once and applied to each (or kept whole in the link's cache file). A link
// runs for one source after its sync, for every attached source when it is
// due, and on demand; its record says when it is due again.

import { withSyncGate } from '../library/events.js';
import { Mutex } from '../library/mutex.js';
import { getFeedLockedRows } from './alignment.js';
import { getStreamsWithCurrentPrograms, loadFeedPins } from './epgImport.js';
import { statusText } from './status.js';
import { rawMessage, safeCut, safeText, sourceSecrets, syncLog } from './syncLog.js';

export const LINK_DUE_MS = 30 * 60 * 1000;
export const GLOBAL_FEED_PREFIX = 'global_epg_';
const URL_SHOWN = 80;
const LOCKED_ROWS_SHOWN = 20;

const blank = (value) => typeof value !== 'string' || value.trim() === '';
const feedRef = (link) => `${GLOBAL_FEED_PREFIX}${link.id}`;
const inserted = (result) => Number(result?.inserted_programs ?? 0);
const matchedChannels = (result) => Number(result?.matched_channels ?? 0);
const hasOrder = (link) => typeof link?.display_order === 'number' && Number.isFinite(link.display_order);
const sumOf = (map) => Object.values(map ?? {}).reduce((total, value) => (typeof value === 'number' && Number.isFinite(value) ? total + value : total), 0);

/** Links by `display_order`; links without one come last, in their stored order. */
export function sortLinks(links) {
  return links.map((link, index) => ({ link, index })).sort((a, b) => {
    if (hasOrder(a.link) && hasOrder(b.link)) return a.link.display_order - b.link.display_order || a.index - b.index;
    if (hasOrder(a.link) !== hasOrder(b.link)) return hasOrder(a.link) ? -1 : 1;
    return a.index - b.index;
  }).map(({ link }) => link);
}

/** Whether a link should run again for a source: never run, filled programmes last time, or 30 minutes passed. */
export function isLinkDueFor(link, sourceId, now) {
  const result = link?.lastSyncResult;
  const at = result?.perSourceSyncedAt?.[sourceId];
  if (at === undefined || at === null) return true;
  if (Number(result?.perSource?.[sourceId] ?? 0) > 0) return true;
  return now - Number(at) >= LINK_DUE_MS;
}

const attachedIds = (link) => (Array.isArray(link?.sourceIds) ? link.sourceIds.map(String) : []);
const sourceRef = (source) => ({
  sourceId: source.id,
  sourceName: source.name || source.id,
  advancedEpgMatching: source.advanced_epg_matching ?? false,
  timeshiftHours: source.epg_timeshift_hours ?? 0,
  clearExisting: false,
});

const shortId = (id) => {
  const text = String(id ?? '');
  return text.length > 8 ? `${text.slice(0, 8)}…` : text;
};

function logLockDiagnostics(link, before, after, total) {
  if (before.length === 0 && after.length === 0) return;
  syncLog(`[Sync] Link ${link.name}: ${after.length} channel(s) feed-locked to it; inserted ${total} program(s) for its attached sources`, 'epg');
  const previous = new Map(before.map((row) => [row.stream_id, row]));
  for (const row of after.slice(0, LOCKED_ROWS_SHOWN)) {
    const old = previous.get(row.stream_id);
    const rowsBefore = old ? old.rows_now : '?';
    const endBefore = old ? old.end_now ?? 'nowhere' : '?';
    syncLog(`[Sync]   ${row.channel_name || row.stream_id} (${shortId(row.channel_source)}): rows ${rowsBefore} → ${row.rows_now}, guide end ${endBefore} → ${row.end_now ?? 'nowhere'}`, 'epg');
  }
  if (after.length > LOCKED_ROWS_SHOWN) syncLog(`[Sync]   …and ${after.length - LOCKED_ROWS_SHOWN} more channel(s) locked to this link`, 'epg');
}

export function createGlobalEpgLinks(ctx) {
  const writes = new Mutex();
  const runningLinks = new Map(); // link id -> running standalone sync
  let allRun = null;

  const storedLinks = () => {
    const links = ctx.settings()?.globalEpgLinks;
    return Array.isArray(links) ? links.filter((link) => link && typeof link === 'object' && link.id !== undefined) : [];
  };

  // Every change of the link records re-reads them and changes only its own
  // link's entries, one change at a time, so parallel runs keep each other's.
  function changeLinks(change) {
    return writes.run(async () => {
      const links = ctx.settings()?.globalEpgLinks;
      if (!Array.isArray(links)) return;
      let changed = false;
      const next = links.map((link) => {
        const updated = link && typeof link === 'object' ? change(link) : null;
        if (!updated || updated === link) return link;
        changed = true;
        return updated;
      });
      if (changed) await ctx.saveGlobalEpgLinks(next);
    }).catch((error) => syncLog(`Saving global EPG link records failed: ${rawMessage(error)}`, 'epg'));
  }

  /** Records a run of `linkId` for `sourceIds` with its per-source counts and newly filled stream ids. */
  function recordRun(linkId, { sourceIds, perSource, perSourceChannels, matchedStreamIds }) {
    const now = ctx.now();
    return changeLinks((link) => {
      if (String(link.id) !== String(linkId)) return null;
      const attached = new Set(attachedIds(link));
      const keepAttached = (map) => Object.fromEntries(Object.entries(map ?? {}).filter(([id]) => attached.has(id)));
      const old = link.lastSyncResult ?? {};
      const result = {
        perSource: { ...keepAttached(old.perSource), ...perSource },
        perSourceChannels: { ...keepAttached(old.perSourceChannels), ...perSourceChannels },
        perSourceSyncedAt: { ...keepAttached(old.perSourceSyncedAt), ...Object.fromEntries(sourceIds.map((id) => [id, now])) },
        matchedStreamIds: [...new Set([...(old.matchedStreamIds ?? []), ...matchedStreamIds])],
        timestamp: now,
      };
      result.totalInserted = sumOf(result.perSource);
      result.channelsMatched = sumOf(result.perSourceChannels);
      return { ...link, lastSynced: now, lastSyncResult: result };
    });
  }

  const importFor = (link, refs, userAgent, unservableFeeds) => (link.saveEntireEpg
    ? ctx.invoke('cache_entire_epg_db', {
      epgUrl: link.url.trim(), epgLinkId: link.id, userAgent: userAgent || null, sources: refs, unservableFeeds,
    })
    : ctx.epg.streamParseEpgMulti(link.url.trim(), refs, userAgent, feedRef(link), unservableFeeds));

  /** Runs the source's links for that source alone; programmes stored. */
  async function applyGlobalEpgToSource(source, channels, onProgress) {
    if (!ctx.storage()) {
      syncLog('Storage API not available, skipping global EPG links', 'epg');
      return 0;
    }
    const secrets = sourceSecrets(source);
    try {
      const links = sortLinks(storedLinks().filter((link) => attachedIds(link).includes(String(source.id))));
      if (links.length === 0) {
        syncLog(`No global EPG links for source: ${source.name}`, 'epg');
        return 0;
      }
      if (!channels?.length) {
        syncLog(`No channels for global EPG sync on source: ${source.name}`, 'epg');
        return 0;
      }
      syncLog(`Applying global EPG to source: ${source.name} (${links.length} links, waterfall order)`, 'epg');
      const { pins, unservableFeeds } = await loadFeedPins(ctx);
      const pinnedTo = (link) => channels.filter((channel) => pins.get(channel.stream_id) === feedRef(link)).length;
      const anyPinned = links.some((link) => pinnedTo(link) > 0);
      let filled = await getStreamsWithCurrentPrograms(ctx, source.id);
      let needing = channels.filter((channel) => !filled.has(channel.stream_id));
      if (needing.length === 0 && !anyPinned) {
        syncLog('No channel needs EPG and no channel is locked to a link, skipping global EPG links', 'epg');
        return 0;
      }
      if (needing.length === 0) {
        const count = links.reduce((sum, link) => sum + pinnedTo(link), 0);
        syncLog(`Nothing needs EPG on ${source.name}, but ${count} channel(s) are locked to its links - running them for those channels`, 'epg');
      }
      const runs = [];
      let total = 0;
      for (const [index, link] of links.entries()) {
        const n = index + 1;
        const pinned = pinnedTo(link);
        if (needing.length === 0 && pinned === 0) {
          syncLog(`Global EPG ${n}/${links.length}: ${link.name} skipped (nothing needs EPG, no channel locked to it)`, 'epg');
          continue;
        }
        if (blank(link.url)) continue;
        try {
          syncLog(`Global EPG ${n}/${links.length}: ${link.name} - ${safeCut(link.url, URL_SHOWN, secrets)}...${pinned > 0 ? ` (${pinned} channel(s) locked to it)` : ''}`, 'epg');
          onProgress?.(statusText('updatingEpgGlobal', { index: n, total: links.length }));
          let results;
          try {
            results = await importFor(link, [sourceRef(source)], source.user_agent, unservableFeeds);
          } catch (error) {
            if (!link.saveEntireEpg) throw error;
            results = []; // a cache refresh that fails counts as nothing stored
          }
          const result = (results ?? []).find((entry) => String(entry?.source_id) === String(source.id)) ?? results?.[0];
          const count = inserted(result);
          syncLog(`Global EPG ${n}: inserted ${count} programs`, 'epg');
          if (count === 0) continue;
          const now = await getStreamsWithCurrentPrograms(ctx, source.id);
          const gained = [...now].filter((id) => !filled.has(id));
          total += count;
          runs.push({ link, count, channels: matchedChannels(result), gained });
          filled = now;
          needing = channels.filter((channel) => !filled.has(channel.stream_id));
          syncLog(`${needing.length} channels still need EPG after global ${n}`, 'epg');
          ctx.events.notify('programs', 'add');
        } catch (error) {
          syncLog(`Global EPG ${n} failed: ${safeText(rawMessage(error), secrets)}`, 'epg', secrets);
        }
      }
      for (const run of runs) {
        await recordRun(run.link.id, {
          sourceIds: [String(source.id)],
          perSource: { [source.id]: run.count },
          perSourceChannels: { [source.id]: run.channels },
          matchedStreamIds: run.gained,
        });
      }
      syncLog(`Global EPG links complete: ${total} programs inserted total`, 'epg');
      return total;
    } catch (error) {
      syncLog(`Failed to load global EPG links: ${rawMessage(error)}`, 'epg', secrets);
      return 0;
    }
  }

  async function standalone(link, onProgress) {
    const storage = ctx.storage();
    if (!storage) {
      syncLog('Storage API not available, skipping standalone global EPG sync', 'epg');
      return 0;
    }
    if (blank(link?.url)) return 0;
    const ids = attachedIds(link);
    syncLog(`Standalone sync for global EPG: ${link.name} (${safeCut(link.url, URL_SHOWN)}...)`, 'epg');
    onProgress?.(statusText('globalPreparing', { count: ids.length }));
    const answer = await storage.getSources();
    const byId = new Map((answer?.data ?? []).map((source) => [String(source.id), source]));
    const sources = [];
    for (const id of ids) {
      const source = byId.get(id);
      if (source) sources.push(source);
      else syncLog(`Source ${id} not found in storage, skipping`, 'epg');
    }
    if (sources.length === 0) {
      await recordRun(link.id, {
        sourceIds: ids, perSource: Object.fromEntries(ids.map((id) => [id, 0])),
        perSourceChannels: Object.fromEntries(ids.map((id) => [id, 0])), matchedStreamIds: [],
      });
      return 0;
    }
    const globalAgent = ctx.settings()?.globalLiveTvUserAgent;
    let userAgent = null;
    if (!blank(sources[0].user_agent)) userAgent = sources[0].user_agent.trim();
    else if (!blank(globalAgent)) userAgent = globalAgent.trim();

    const { unservableFeeds } = await loadFeedPins(ctx);
    onProgress?.(statusText('globalApplying', { count: sources.length }));
    const before = await getFeedLockedRows(ctx, feedRef(link));
    const currentBefore = new Map();
    for (const source of sources) currentBefore.set(String(source.id), await getStreamsWithCurrentPrograms(ctx, source.id));

    const refs = sources.map(sourceRef);
    const perSource = Object.fromEntries(ids.map((id) => [id, 0]));
    const perSourceChannels = Object.fromEntries(ids.map((id) => [id, 0]));
    let total = 0;
    let ran = false;
    try {
      if (link.saveEntireEpg) onProgress?.(statusText('globalCaching'));
      const results = await importFor(link, refs, userAgent, unservableFeeds);
      ran = true;
      for (const result of results ?? []) {
        const id = String(result?.source_id);
        total += inserted(result);
        perSource[id] = (perSource[id] ?? 0) + inserted(result);
        perSourceChannels[id] = (perSourceChannels[id] ?? 0) + matchedChannels(result);
      }
      for (const count of Object.values(perSource)) if (count > 0) ctx.events.notify('programs', 'add');
    } catch (error) {
      syncLog(`${link.saveEntireEpg ? 'EPG cache refresh failed' : 'Global EPG import failed'}: ${rawMessage(error)}`, 'epg');
    }
    logLockDiagnostics(link, before, await getFeedLockedRows(ctx, feedRef(link)), ran ? total : '?');
    if (ran) {
      const gained = [];
      for (const source of sources) {
        const id = String(source.id);
        if (!(perSource[id] > 0)) continue;
        const had = currentBefore.get(id);
        for (const streamId of await getStreamsWithCurrentPrograms(ctx, source.id)) if (!had.has(streamId)) gained.push(streamId);
      }
      await recordRun(link.id, { sourceIds: ids, perSource, perSourceChannels, matchedStreamIds: gained });
    }
    syncLog(`Standalone sync complete: ${total} programs across ${sources.length} sources`, 'epg');
    return total;
  }

  /** Runs one link for all its sources; a second call for the same link joins the running one. */
  function syncGlobalEpgLinkStandalone(link, onProgress) {
    const id = String(link?.id);
    if (runningLinks.has(id)) {
      const text = statusText('globalLinkAlreadySyncing', { name: link.name });
      syncLog(text, 'epg');
      onProgress?.(text);
      return runningLinks.get(id);
    }
    const run = withSyncGate(() => standalone(link, onProgress))
      .catch((error) => {
        syncLog(`Standalone global EPG sync failed: ${rawMessage(error)}`, 'epg');
        return 0;
      })
      .finally(() => runningLinks.delete(id));
    runningLinks.set(id, run);
    return run;
  }

  async function runDue(onProgress, sourceIds) {
    if (!ctx.storage()) {
      syncLog('Storage API not available, skipping stale global EPG sync', 'epg');
      return 0;
    }
    try {
      const given = Array.isArray(sourceIds) && sourceIds.length > 0 ? new Set(sourceIds.map(String)) : null;
      if (given) {
        await changeLinks((link) => {
          const syncedAt = link.lastSyncResult?.perSourceSyncedAt;
          if (!syncedAt || !attachedIds(link).some((id) => given.has(id))) return null;
          const kept = Object.fromEntries(Object.entries(syncedAt).filter(([id]) => !given.has(id)));
          if (Object.keys(kept).length === Object.keys(syncedAt).length) return null;
          return { ...link, lastSyncResult: { ...link.lastSyncResult, perSourceSyncedAt: kept } };
        });
      }
      const now = ctx.now();
      const due = sortLinks(storedLinks().filter((link) => {
        const scope = attachedIds(link).filter((id) => !given || given.has(id));
        return scope.some((id) => isLinkDueFor(link, id, now));
      }));
      if (due.length === 0) {
        syncLog(given
          ? 'No global EPG links tied to the synced sources need sync, skipping post-sync'
          : 'All global EPG links are fresh with no recent fills, skipping post-sync', 'epg');
        return 0;
      }
      syncLog(`Post-syncing ${due.length} global EPG links (waterfall order)`, 'epg');
      let total = 0;
      for (const [index, link] of due.entries()) {
        onProgress?.(statusText('globalSyncingLink', { index: index + 1, total: due.length, name: link.name }));
        try {
          total += await syncGlobalEpgLinkStandalone(link, (text) => onProgress?.(`[${link.name}] ${text}`));
        } catch {
          // the next link still runs
        }
      }
      return total;
    } catch (error) {
      syncLog(`Post-sync of global EPG links failed: ${rawMessage(error)}`, 'epg');
      return 0;
    }
  }

  /** Runs every due link (only those attached to `sourceIds` when given); one run at a time. */
  function syncAllStaleGlobalEpgLinks(onProgress, sourceIds) {
    if (allRun) {
      const text = statusText('globalAlreadyRunning');
      syncLog(text, 'epg');
      onProgress?.(text);
      return allRun;
    }
    allRun = withSyncGate(() => runDue(onProgress, sourceIds)).finally(() => {
      allRun = null;
    });
    return allRun;
  }

  return { applyGlobalEpgToSource, syncAllStaleGlobalEpgLinks, syncGlobalEpgLinkStandalone };
}
