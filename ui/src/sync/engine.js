// Loads a source, or every enabled source, into the library: the native sync
// command where there is one, the page's own clients otherwise; then stale
// rows out, user choices kept, metadata, guide and guide alignment.

import i18n from '../i18n/index.js';
import { mapBackendError } from '../i18n/mapBackendError.js';
import { withSyncGate } from '../library/events.js';
import { extractXtreamStreamId } from '../sources/index.js';
import { alignOverriddenChannelPrograms, createAlignmentQueue } from './alignment.js';
import { createSyncContext } from './context.js';
import { syncAdditionalEpgWaterfall, syncM3uEpg, syncXtreamEpg } from './epgImport.js';
import { serverInfoEpgUrl, undouble } from './epgUrls.js';
import { readInSlices } from './readSlices.js';
import { channelChanged, completeCategory, completeChannel } from './rows.js';
import { saveSourceFields } from './sourceRecord.js';
import { statusText } from './status.js';
import { createStaleness } from './staleness.js';
import { resolveSourceUserAgent } from './userAgent.js';
import { rawMessage, safeCut, safeText, sourceSecrets, syncLog } from './syncLog.js';

export const DELETED_MARK_MS = 30_000;
export { READ_SLICE_ROWS } from './readSlices.js';
const CHANNELS_PER_YIELD = 5000;
const STATUS_URL_LENGTH = 80;

export const EMPTY_LIST_ERROR = 'Provider returned no channels; stored channels kept';
export const SOURCE_DELETED_ERROR = 'Source deleted';

class SyncStop extends Error {}

const blank = (value) => typeof value !== 'string' || value.trim() === '';
const yieldToEventLoop = () => new Promise((resolve) => setTimeout(resolve, 0));
const hasCatchup = (source) => {
  const catchup = source.xtream_catchup;
  return Boolean(catchup?.url && catchup?.username && catchup?.password);
};
const autoGuideImport = (source) =>
  !source.vod_only && (source.auto_load_epg === true || (source.auto_load_epg === undefined && source.type === 'xtream'));
const guideImportFollows = (source) => !source.vod_only && (autoGuideImport(source) || !blank(source.epg_url)
  || (Array.isArray(source.additional_epg_urls) && source.additional_epg_urls.length > 0));
const connectionError = (error) => mapBackendError(error || '') || error || 'Connection failed';

/** The sync engine over one context; the page uses `syncEngine`, tests their own. */
export function createSyncEngine(ctx = createSyncContext()) {
  const deletedMarks = new Map(); // source id -> time of the mark, or of the end of its last sync
  const running = new Map(); // source id -> the running sync
  let allSourcesRun = null;
  const alignment = createAlignmentQueue((id, onTime) => alignOverriddenChannelPrograms(ctx, id, onTime));
  const staleness = createStaleness(ctx);

  function isDeleted(sourceId) {
    if (!deletedMarks.has(sourceId)) return false;
    if (running.has(sourceId)) return true;
    if (ctx.now() - deletedMarks.get(sourceId) < DELETED_MARK_MS) return true;
    deletedMarks.delete(sourceId);
    return false;
  }

  function markSourceDeleted(sourceId) {
    deletedMarks.set(sourceId, ctx.now());
  }

  // Before each write step: a source removed meanwhile gets nothing written.
  const guard = (sourceId) => {
    if (isDeleted(sourceId)) throw new SyncStop(SOURCE_DELETED_ERROR);
  };

  // Large sources are read in slices, in key order.
  const readAll = (sql, key, params) => readInSlices(ctx.db, sql, key, params);

  // What later steps use of the stored channels: the ids always, the guide
  // matching columns when a guide import follows, the catch-up ones for an
  // Xtream catch-up account.
  const storedChannelSlim = (work) => {
    const columns = ['stream_id'];
    if (guideImportFollows(work)) columns.push('name', 'alias', 'epg_channel_id');
    if (work.type === 'm3u' && hasCatchup(work)) columns.push('name', 'epg_channel_id', 'direct_url', 'xtream_stream_id', 'tv_archive');
    return readAll(`SELECT ${[...new Set(columns)].join(', ')} FROM channels WHERE source_id = $1`, 'stream_id', [work.id]);
  };
  const storedCategoryIds = async (sourceId) =>
    (await readAll('SELECT category_id FROM categories WHERE source_id = $1', 'category_id', [sourceId]))
      .map((row) => row.category_id);

  async function storedFull(sourceId) {
    const channels = await readAll('SELECT * FROM channels WHERE source_id = $1', 'stream_id', [sourceId]);
    const categories = await readAll('SELECT * FROM categories WHERE source_id = $1', 'category_id', [sourceId]);
    return { channels, categories };
  }

  /** Adds the catch-up flags of an Xtream account to playlist channels. */
  async function enrichM3uWithXtreamCatchup(source, channels, onProgress) {
    if (!hasCatchup(source)) return channels;
    const { url, username, password } = source.xtream_catchup;
    const secrets = sourceSecrets(source);
    try {
      onProgress?.(statusText('fetchingCatchup'));
      const client = ctx.clients.xtream({ baseUrl: url, username, password, userAgent: source.user_agent }, source.id);
      // The account details are extras; the streams are what counts.
      await readXtreamAccount(source, client).catch(() => {});
      const streams = await client.getLiveStreams();
      const prefix = `${source.id}_`;
      const byId = new Map();
      const byName = new Map();
      for (const stream of streams) {
        const id = String(stream.stream_id).startsWith(prefix) ? String(stream.stream_id).slice(prefix.length) : String(stream.stream_id);
        byId.set(id, { archive: stream.tv_archive, id });
        if (stream.name) byName.set(String(stream.name).toLowerCase(), { archive: stream.tv_archive, id });
      }
      let matched = 0;
      const out = channels.map((channel) => {
        const own = channel.xtream_stream_id ? String(channel.xtream_stream_id) : null;
        const fromUrl = own ? null : extractXtreamStreamId(channel.direct_url);
        const hit = (own && byId.get(own)) || (fromUrl && byId.get(fromUrl))
          || (channel.name && byName.get(String(channel.name).toLowerCase()))
          || (channel.epg_channel_id && byId.get(String(channel.epg_channel_id)));
        if (!hit) return channel;
        matched += 1;
        return { ...channel, tv_archive: hit.archive ? 1 : 0, xtream_stream_id: hit.id };
      });
      syncLog(`Matched ${matched}/${channels.length} M3U channels to Xtream catchup data`, 'sync', secrets);
      return out;
    } catch (error) {
      syncLog(`Xtream catchup enrichment failed: ${rawMessage(error)}`, 'sync', secrets);
      return channels;
    }
  }

  async function readXtreamAccount(work, client) {
    const info = await client.getUserInfo();
    if (info.expiry_date) work._xtream_expiry = info.expiry_date;
    if (info.active_cons) work._xtream_active_cons = info.active_cons;
    if (info.max_connections) work._xtream_max_connections = info.max_connections;
    return info;
  }

  async function xtreamConnect(work, log) {
    const client = ctx.clients.xtream(
      { baseUrl: work.url, username: work.username, password: work.password, userAgent: work.user_agent }, work.id);
    const test = await client.testConnection();
    if (!test?.success) {
      log(`Connection test failed: ${test?.error}`);
      throw new Error(connectionError(test?.error));
    }
    const info = await readXtreamAccount(work, client);
    const serverInfo = test.info?.server_info;
    const epgUrl = serverInfo ? serverInfoEpgUrl(serverInfo, work.username, work.password) : null;
    return { client, info, epgUrl };
  }

  // Native route: the command writes the rows; the page deletes what the
  // provider no longer lists, reading the stored ids once, afterwards.
  async function nativeRoute(work, report, log, state) {
    let command;
    let epgUrl = null;
    if (work.type === 'm3u') {
      report(i18n.t('common:syncingNativeEngine'));
      guard(work.id);
      state.wrote = true;
      command = await ctx.invoke('sync_m3u_source', { sourceId: work.id, url: work.url, userAgent: work.user_agent || null });
      epgUrl = command?.epg_url ?? null;
    } else {
      report(statusText('connectingXtream'));
      ({ epgUrl } = await xtreamConnect(work, log));
      guard(work.id);
      state.wrote = true;
      command = await ctx.invoke('sync_xtream_source', {
        sourceId: work.id, baseUrl: work.url, username: work.username, password: work.password,
        userAgent: work.user_agent || null,
      });
    }
    guard(work.id);
    report(statusText('cleaningStale'));
    const parsedChannels = new Set((command?.parsed_channel_ids ?? []).map(String));
    const parsedCategories = new Set((command?.parsed_category_ids ?? []).map(String));
    await yieldToEventLoop();
    const stored = await storedChannelSlim(work);
    if (parsedChannels.size === 0 && stored.length > 0) throw new SyncStop(EMPTY_LIST_ERROR);
    const staleChannels = stored.filter((row) => !parsedChannels.has(row.stream_id)).map((row) => row.stream_id);
    const staleCategories = (await storedCategoryIds(work.id)).filter((id) => !parsedCategories.has(id));
    guard(work.id);
    await Promise.all([ctx.writer.deleteChannels(staleChannels), ctx.writer.deleteCategories(staleCategories)]);
    let channels = stored.filter((row) => parsedChannels.has(row.stream_id));
    if (work.type === 'm3u' && hasCatchup(work) && channels.length > 0) {
      channels = channels.map((channel) => channel.xtream_stream_id
        ? channel : { ...channel, xtream_stream_id: extractXtreamStreamId(channel.direct_url) });
      const enriched = await enrichM3uWithXtreamCatchup(work, channels, report);
      channels = enriched;
      const withId = enriched.filter((channel) => channel.xtream_stream_id);
      if (withId.length > 0) {
        const full = await storedFull(work.id);
        const byId = new Map(full.channels.map((row) => [row.stream_id, row]));
        guard(work.id);
        await ctx.writer.upsertChannels(withId.filter((channel) => byId.has(channel.stream_id)).map((channel) =>
          completeChannel({ ...byId.get(channel.stream_id), xtream_stream_id: channel.xtream_stream_id, tv_archive: channel.tv_archive ? 1 : 0 })));
      }
    }
    return { channels, channelCount: parsedChannels.size, categoryCount: parsedCategories.size, epgUrl };
  }

  async function providerLists(work, report, log, stored) {
    if (work.type === 'm3u') {
      if (String(work.url ?? '').startsWith('imported:')) {
        report(statusText('loadingLocal'));
        const [meta] = await ctx.db.query('SELECT epg_url FROM sourcesMeta WHERE source_id = $1', [work.id]);
        const channels = await enrichM3uWithXtreamCatchup(work, stored.channels, report);
        return { channels, categories: stored.categories, epgUrl: meta?.epg_url ?? null };
      }
      report(statusText('fetchingM3u'));
      const loaded = await ctx.clients.loadM3u(work.url, work.id, work.user_agent);
      const channels = await enrichM3uWithXtreamCatchup(work, loaded.channels ?? [], report);
      return { channels, categories: loaded.categories ?? [], epgUrl: loaded.epgUrl ?? null };
    }
    if (work.type === 'xtream') {
      if (!work.username || !work.password) throw new Error('Xtream source requires username and password');
      report(statusText('connectingXtream'));
      const { client, info, epgUrl } = await xtreamConnect(work, log);
      if (info.expiry_date) log(`Account expiry: ${info.expiry_date}`);
      if (info.active_cons || info.max_connections) log(`Connections: ${info.active_cons ?? '?'}/${info.max_connections ?? '?'}`);
      report(statusText('fetchingCategories'));
      const categories = await client.getLiveCategories();
      report(statusText('fetchingChannels'));
      const channels = await client.getLiveStreams();
      return { channels, categories, epgUrl };
    }
    if (work.type === 'stalker') {
      if (!work.mac) throw new Error('Stalker Portal requires a MAC address');
      report(statusText('connectingStalker'));
      const client = ctx.clients.stalker({ baseUrl: work.url, mac: work.mac, userAgent: work.user_agent }, work.id);
      const test = await client.testConnection();
      if (!test?.success) throw new Error(connectionError(test?.error));
      const account = await client.getAccountInfo();
      if (account?.expiry) work._stalker_expiry = account.expiry;
      report(statusText('fetchingCategories'));
      const categories = await client.getLiveCategories();
      report(statusText('fetchingChannels'));
      const channels = await client.getLiveStreams();
      if (channels.length === 0) log('WARNING: No channels returned from Stalker client!');
      return { channels, categories, epgUrl: null };
    }
    throw new Error(i18n.t('common:syncUnsupportedType', { type: work.type }));
  }

  // Page route: the page reads the provider itself and writes the changes.
  async function pageRoute(work, report, log, state) {
    // A locally imported list is the stored one. Otherwise the provider answers
    // first: a library of 100,000 channels is read only when there is a list to
    // compare it with, not for a provider that fails.
    const imported = work.type === 'm3u' && String(work.url ?? '').startsWith('imported:');
    let stored = imported ? await storedFull(work.id) : null;
    let { channels, categories, epgUrl } = await providerLists(work, report, log, stored);
    stored ??= await storedFull(work.id);
    guard(work.id);
    if (work.vod_only) {
      report(statusText('vodOnly'));
      channels = [];
      categories = [];
    } else if (channels.length === 0 && stored.channels.length > 0) {
      throw new SyncStop(EMPTY_LIST_ERROR);
    }
    report(statusText('applyingSettings'));
    const storedChannels = new Map(stored.channels.map((row) => [row.stream_id, row]));
    const storedCategories = new Map(stored.categories.map((row) => [row.category_id, row]));
    const favourites = new Set(stored.channels.filter((row) => Number(row.is_favorite) === 1 || row.is_favorite === true).map((row) => row.stream_id));
    if (favourites.size > 0) channels = channels.map((channel) => ({ ...channel, is_favorite: favourites.has(channel.stream_id) }));
    categories = categories.map((category) => {
      const kept = storedCategories.get(category.category_id);
      if (!kept) return category;
      return { ...category, enabled: kept.enabled, display_order: kept.display_order ?? category.display_order, filter_words: kept.filter_words };
    });

    report(statusText('calculatingChanges'));
    const changes = { channelsToAdd: [], channelsToUpdate: [], channelsToDelete: [], categoriesToAdd: [], categoriesToUpdate: [], categoriesToDelete: [] };
    const fresh = new Set();
    for (let i = 0; i < channels.length; i += 1) {
      if (i > 0 && i % CHANNELS_PER_YIELD === 0) await yieldToEventLoop();
      const channel = channels[i];
      fresh.add(channel.stream_id);
      const old = storedChannels.get(channel.stream_id);
      if (!old) changes.channelsToAdd.push(completeChannel(channel));
      else if (channelChanged(channel, old)) changes.channelsToUpdate.push(completeChannel({ ...channel, is_favorite: old.is_favorite }));
    }
    for (const id of storedChannels.keys()) if (!fresh.has(id)) changes.channelsToDelete.push(id);
    const freshCategories = new Set();
    for (const category of categories) {
      freshCategories.add(category.category_id);
      const old = storedCategories.get(category.category_id);
      if (!old) changes.categoriesToAdd.push(completeCategory(category));
      else if (old.category_name !== category.category_name || old.display_order === null || old.display_order === undefined) {
        changes.categoriesToUpdate.push(completeCategory({
          ...category, enabled: old.enabled, display_order: old.display_order ?? category.display_order,
          filter_words: old.filter_words, folder_id: old.folder_id,
        }));
      }
    }
    for (const id of storedCategories.keys()) if (!freshCategories.has(id)) changes.categoriesToDelete.push(id);
    log(`Changes: ${changes.channelsToAdd.length} new channels, ${changes.channelsToUpdate.length} updated, ${changes.channelsToDelete.length} deleted`);
    log(`Changes: ${changes.categoriesToAdd.length} new categories, ${changes.categoriesToUpdate.length} updated, ${changes.categoriesToDelete.length} deleted`);
    report(statusText('applyingChanges'));
    guard(work.id);
    state.wrote = true;
    await ctx.writer.applySyncChanges(work.id, changes);
    return { channels, channelCount: channels.length, categoryCount: categories.length, epgUrl };
  }

  function accountMeta(work) {
    const meta = {};
    if (work.type === 'stalker' && work._stalker_expiry) meta.expiry_date = work._stalker_expiry;
    if (work.type === 'xtream' || (work.type === 'm3u' && hasCatchup(work))) {
      if (work._xtream_expiry) meta.expiry_date = work._xtream_expiry;
      if (work._xtream_active_cons) meta.active_cons = work._xtream_active_cons;
      if (work._xtream_max_connections) meta.max_connections = work._xtream_max_connections;
    }
    return meta;
  }

  async function importGuide(work, outcome, report) {
    if (work.vod_only) return 0;
    const auto = autoGuideImport(work);
    let count = 0;
    if (auto) {
      if (work.type === 'xtream' && work.username && work.password) {
        count += await syncXtreamEpg(ctx, work, outcome.channels, outcome.epgUrl);
      } else if (work.type === 'stalker' && work.mac) {
        count += await ctx.syncStalkerEpg(work, outcome.channels, report);
      } else if (outcome.epgUrl) {
        count += await syncM3uEpg(ctx, work, outcome.epgUrl, outcome.channels, report);
      }
    } else if (!blank(work.epg_url)) {
      report(statusText('updatingEpgManual'));
      count += await syncM3uEpg(ctx, work, undouble(work.epg_url), outcome.channels, report);
    }
    if (Array.isArray(work.additional_epg_urls) && work.additional_epg_urls.length > 0) {
      count += await syncAdditionalEpgWaterfall(ctx, work, outcome.channels, report);
    }
    return count;
  }

  async function attempt(source, onProgress, batchMode) {
    const work = { ...source };
    const secrets = sourceSecrets(work);
    const log = (text) => syncLog(text, 'sync', secrets);
    const report = (text) => onProgress?.(safeText(text, secrets));
    const started = ctx.now();
    const state = { wrote: false };
    try {
      log(`Starting sync for source: ${work.name} (${work.type})`);
      report(statusText('startingSync', { name: work.name }));
      report(statusText('checkingExisting'));
      let outcome = null;
      const native = ctx.desktop() && !work.vod_only && !String(work.url ?? '').startsWith('imported:')
        && (work.type === 'm3u' || (work.type === 'xtream' && work.username && work.password));
      if (native) {
        try {
          outcome = await nativeRoute(work, report, log, state);
        } catch (error) {
          if (error instanceof SyncStop) throw error;
          log(`Native sync failed, using the page clients: ${rawMessage(error)}`);
        }
      }
      outcome ??= await pageRoute(work, report, log, state);

      guard(work.id);
      try {
        await ctx.writer.updateSourceMeta({
          source_id: work.id,
          channel_count: outcome.channelCount,
          category_count: outcome.categoryCount,
          epg_url: outcome.epgUrl ?? undefined,
          epg_timeshift_hours: work.epg_timeshift_hours ?? 0,
          error: '',
          ...accountMeta(work),
        });
      } catch (error) {
        log(`Failed to persist channel counts for ${work.id}: ${rawMessage(error)}`);
      }
      ctx.events.notify('categories', 'update');
      ctx.events.notify('channels', 'update');
      ctx.events.notify('sourcesMeta', 'update');
      await Promise.resolve().then(() => ctx.restoreUserCustomizations()).catch(() => {});

      guard(work.id);
      const programCount = await importGuide(work, outcome, report);
      log(`Sync complete for ${work.name}: ${outcome.channels.length} channels, ${outcome.categoryCount} categories, ${programCount} programs`);
      log(`Total time: ${((ctx.now() - started) / 1000).toFixed(2)}s`);
      guard(work.id);
      try {
        await ctx.writer.updateSourceMeta({ source_id: work.id, last_synced: new Date(ctx.now()).toISOString() });
      } catch (error) {
        log(`Failed to write the sync time for ${work.id}: ${rawMessage(error)}`);
      }
      if (batchMode) alignment.enqueue(work.id);
      else await alignOverriddenChannelPrograms(ctx, work.id, (ms) => { alignment.state.maxMs = Math.max(alignment.state.maxMs, ms); });
      await Promise.resolve().then(() => ctx.db.checkpoint('TRUNCATE')).catch(() => {});
      return {
        success: true, channelCount: outcome.channels.length, categoryCount: outcome.categoryCount,
        programCount, epgUrl: outcome.epgUrl ?? null,
      };
    } catch (error) {
      const message = safeText(rawMessage(error), secrets);
      log(`Sync FAILED for ${work.name}: ${message}`);
      if (error?.stack) log(error.stack);
      if (isDeleted(work.id)) {
        // Whatever this sync wrote for the source must not outlive its removal.
        if (state.wrote) await Promise.resolve().then(() => ctx.removeSourceLiveData(work.id)).catch(() => {});
        return { success: false, channelCount: 0, categoryCount: 0, programCount: 0, error: SOURCE_DELETED_ERROR };
      }
      try {
        // The stored counts stay: the library still holds those rows.
        await ctx.writer.updateSourceMeta({ source_id: work.id, last_synced: new Date(ctx.now()).toISOString(), error: message });
      } catch (writeError) {
        log(`Failed to record the sync failure for ${work.id}: ${rawMessage(writeError)}`);
      }
      return { success: false, channelCount: 0, categoryCount: 0, programCount: 0, error: message };
    }
  }

  async function withBackups(source, onProgress, batchMode) {
    const resolved = resolveSourceUserAgent(source, ctx.settings());
    const secrets = sourceSecrets(resolved);
    const primary = await attempt(resolved, onProgress, batchMode);
    if (primary.success || primary.error === SOURCE_DELETED_ERROR) return primary;
    const backups = (Array.isArray(resolved.backup_urls) ? resolved.backup_urls : [])
      .map((url) => String(url ?? '').trim()).filter(Boolean);
    for (const backup of backups) {
      syncLog(`Primary URL failed. Trying backup URL: ${backup}`, 'sync', secrets);
      onProgress?.(statusText('primaryFailed', { url: safeCut(backup, STATUS_URL_LENGTH, secrets) }));
      const result = await attempt({ ...resolved, url: backup }, onProgress, batchMode);
      if (result.error === SOURCE_DELETED_ERROR) return result;
      if (!result.success) continue;
      const list = [resolved.url, ...backups.filter((url) => url !== backup)];
      const saved = await saveSourceFields(ctx, resolved.id, { url: backup, backup_urls: list },
        (error) => syncLog(`Failed to save updated source after backup swap: ${error}`, 'sync', secrets));
      if (saved) syncLog(`Backup URL succeeded. Swapped primary to ${backup} and moved old primary to backups.`, 'sync', secrets);
      return result;
    }
    return primary;
  }

  /** Syncs one source; a second call for a source already syncing joins the running one. */
  function syncSource(source, onProgress, batchMode = false) {
    const id = source?.id;
    if (running.has(id)) return running.get(id);
    const run = withSyncGate(() => withBackups(source, onProgress, batchMode)).finally(() => {
      running.delete(id);
      if (deletedMarks.has(id)) deletedMarks.set(id, ctx.now());
    });
    running.set(id, run);
    return run;
  }

  async function runAllSources(onProgress, concurrency) {
    onProgress?.(statusText('initializing'));
    alignment.clear();
    const storage = ctx.storage();
    if (!storage) throw new Error('Storage API not available');
    const answer = await storage.getSources();
    if (!answer?.success && !Array.isArray(answer?.data)) throw new Error(answer?.error || 'Failed to get sources');
    const enabled = (answer.data ?? []).filter((source) => source.enabled !== false);
    const size = concurrency > 0 ? concurrency : Math.max(1, enabled.length);
    const batches = [];
    for (let start = 0; start < enabled.length; start += size) batches.push(enabled.slice(start, start + size));
    const results = {};
    await Promise.resolve().then(() => ctx.epg.bulkLoadStart()).catch(() => {});
    try {
      let position = 0;
      for (const [index, batch] of batches.entries()) {
        syncLog(`Processing batch ${index + 1}/${batches.length} (${batch.length} sources)`);
        onProgress?.(statusText('batch', { batch: index + 1, total: batches.length, names: batch.map((s) => s.name).join(', ') }));
        await Promise.all(batch.map((source) => {
          position += 1;
          const line = { index: position, count: enabled.length, name: source.name };
          const progress = (message) => onProgress?.(statusText('sourceLine', { ...line, message }));
          return syncSource(source, progress, true).then((result) => {
            results[source.id] = result;
          });
        }));
      }
      if (alignment.pending() > 0) syncLog(`[Sync] Waiting for ${alignment.pending()} staggered bulk EPG alignment(s) to finish...`);
      await alignment.idle();
      const succeeded = Object.entries(results).filter(([, result]) => result.success).map(([id]) => id);
      if (succeeded.length > 0) {
        onProgress?.(statusText('updatingGlobalLinks'));
        await Promise.resolve().then(() => ctx.syncAllStaleGlobalEpgLinks(onProgress, succeeded)).catch(() => {});
      }
      await Promise.resolve().then(() => ctx.db.checkpoint('TRUNCATE')).catch(() => {});
      return results;
    } finally {
      const outcomes = Object.values(results);
      await Promise.resolve().then(() => ctx.epg.timingRunEnd({
        alignmentMaxMs: Math.round(alignment.takeMaxMs()),
        sourcesOk: outcomes.filter((result) => result.success).length,
        sourcesFailed: outcomes.filter((result) => !result.success).length,
      })).catch(() => {});
      await Promise.resolve().then(() => ctx.epg.bulkLoadFinish()).catch(() => {});
    }
  }

  /** Syncs every enabled source in batches; a call while one runs joins it. */
  function syncAllSources(onProgress, concurrency = 0) {
    allSourcesRun ??= runAllSources(onProgress, concurrency).finally(() => {
      allSourcesRun = null;
    });
    return allSourcesRun;
  }

  return {
    syncSource,
    syncAllSources,
    markSourceDeleted,
    enrichM3uWithXtreamCatchup,
    isEpgStale: staleness.isEpgStale,
    isVodStale: staleness.isVodStale,
  };
}
