// A source's guide import after its channels are stored: mappings that
// respect feed pins, the Xtream and M3U imports over URL variants, the
// additional-guide waterfall and the remembered working URL.

import { buildEpgUrlCandidates } from './epgUrls.js';
import { mayStoreUrl, saveSourceFields } from './sourceRecord.js';
import { statusText } from './status.js';
import { rawMessage, safeCut, safeText, sourceSecrets, syncLog } from './syncLog.js';

const GLOBAL_PREFIX = 'global_epg_';
const blank = (value) => typeof value !== 'string' || value.trim() === '';
const xmltvUrl = (base, username, password) =>
  `${String(base ?? '').replace(/\/+$/, '')}/xmltv.php?username=${encodeURIComponent(username)}&password=${encodeURIComponent(password)}`;

/** Feed pins of the overrides, split into servable ones and those naming a feed that is gone. */
export async function loadFeedPins(ctx) {
  const empty = { pins: new Map(), unservableFeeds: [], unpinnedStreamIds: [] };
  const rows = await ctx.db.query(
    "SELECT stream_id, epg_source_id FROM epg_channel_overrides WHERE epg_source_id IS NOT NULL AND TRIM(epg_source_id) <> ''",
  );
  if (rows.length === 0) return empty;
  let sourceIds = null;
  try {
    const answer = await ctx.storage()?.getSources();
    if (!answer || answer.success === false) throw new Error('no sources');
    sourceIds = new Set((answer.data ?? []).map((source) => String(source.id)));
  } catch {
    sourceIds = null; // unknown: every pin counts as servable
  }
  const links = ctx.settings()?.globalEpgLinks ?? [];
  const linkIds = new Set((Array.isArray(links) ? links : []).map((link) => `${GLOBAL_PREFIX}${link?.id}`));
  const servable = (pin) => sourceIds === null || linkIds.has(pin) || (!pin.startsWith(GLOBAL_PREFIX) && sourceIds.has(pin));
  const result = { pins: new Map(), unservableFeeds: [], unpinnedStreamIds: [] };
  for (const { stream_id: streamId, epg_source_id: pin } of rows) {
    if (servable(pin)) result.pins.set(streamId, pin);
    else {
      result.unpinnedStreamIds.push(streamId);
      if (!result.unservableFeeds.includes(pin)) result.unservableFeeds.push(pin);
    }
  }
  if (result.unpinnedStreamIds.length > 0) {
    const key = `${result.unpinnedStreamIds.length}|${result.unservableFeeds.join(',')}`;
    ctx.loggedUnpins ??= new Set();
    if (!ctx.loggedUnpins.has(key)) {
      ctx.loggedUnpins.add(key);
      syncLog(`${result.unpinnedStreamIds.length} channel(s) left unlocked: their feed(s) ${result.unservableFeeds.join(', ')} no longer exist, so the pin is ignored and the normal waterfall fills them`, 'epg');
    }
  }
  return result;
}

/** Stream ids of the source with a programme that has not ended yet. */
export async function getStreamsWithCurrentPrograms(ctx, sourceId) {
  try {
    const rows = await ctx.db.query(
      'SELECT DISTINCT stream_id FROM programs WHERE source_id = $1 AND "end" >= $2',
      [sourceId, new Date(ctx.now()).toISOString()],
    );
    return new Set(rows.map((row) => row.stream_id));
  } catch {
    return new Set();
  }
}

/** The mappings of a source's own channels (those pinned elsewhere are left to their feed). */
export async function sourceChannelMappings(ctx, source, channels) {
  const overrides = new Map();
  // The alias is the stored one: provider rows carry none.
  for (const row of await ctx.db.query(
    `SELECT o.stream_id, o.epg_channel_id, o.match_by_alias, c.alias
     FROM epg_channel_overrides o LEFT JOIN channels c ON c.stream_id = o.stream_id`,
  )) {
    overrides.set(row.stream_id, row);
  }
  const { pins } = await loadFeedPins(ctx);
  const own = channels.filter((channel) => {
    const pin = pins.get(channel.stream_id);
    return pin === undefined || pin === String(source.id);
  });
  const mappings = [];
  let withTvgId = 0;
  for (const channel of own) {
    const override = overrides.get(channel.stream_id);
    const alias = override?.alias ?? channel.alias;
    const byAlias = override && Number(override.match_by_alias) === 1 && !blank(alias);
    const matchName = byAlias ? alias.trim() : String(channel.name ?? '').trim();
    const overrideId = blank(override?.epg_channel_id) ? '' : override.epg_channel_id;
    if (channel.epg_channel_id) withTvgId += 1;
    const id = overrideId || channel.epg_channel_id || matchName;
    if (id) mappings.push({ epg_channel_id: id, stream_id: channel.stream_id, channel_name: matchName });
  }
  return { mappings, excluded: channels.length - own.length, withTvgId, total: channels.length };
}

/** Remembers the URL variant that worked: in the metadata row, and in the source record when safe. */
async function persistWorkingUrl(ctx, source, workingUrl) {
  if (!workingUrl) return;
  try {
    await ctx.writer.updateSourceMeta({ source_id: source.id, epg_url: workingUrl });
    if (workingUrl === source.epg_url) return;
    const secrets = sourceSecrets(source);
    if (!mayStoreUrl(workingUrl, source.epg_url, secrets)) return;
    const saved = await saveSourceFields(ctx, source.id, { epg_url: workingUrl });
    if (saved) {
      syncLog(`Working EPG URL persisted as the default of ${source.name}: ${safeText(workingUrl, secrets)}`, 'epg', secrets);
    }
  } catch {
    // Remembering the URL is a convenience; the import itself succeeded.
  }
}

const insertedOf = (result) => Number(result?.inserted_programs ?? 0);

/** The Xtream account's guide; answers the programmes stored (0 on any failure). */
export async function syncXtreamEpg(ctx, source, channels, serverInfoUrl) {
  const { username, password } = source;
  if (!username || !password) return 0;
  const secrets = sourceSecrets(source);
  const started = ctx.now();
  try {
    const primary = serverInfoUrl || xmltvUrl(source.url, username, password);
    const candidates = buildEpgUrlCandidates(primary, source.url, username, password);
    syncLog(`Starting Xtream EPG import from ${safeText(candidates[0], secrets)} (${candidates.length} URL variant(s))`, 'epg', secrets);
    const { mappings, excluded, withTvgId, total } = await sourceChannelMappings(ctx, source, channels);
    syncLog(`${withTvgId}/${total} channels have a tvg-id; ${mappings.length}/${total} usable for matching (name fallback included); ${excluded} excluded by feed locks`, 'epg');
    const result = await ctx.epg.streamParseEpg(source.id, source.name, primary, mappings, undefined,
      source.advanced_epg_matching, source.epg_timeshift_hours ?? 0, true, source.user_agent, candidates);
    await persistWorkingUrl(ctx, source, result.working_url);
    const count = insertedOf(result);
    syncLog(`EPG sync complete: ${count} programs stored (${ctx.now() - started}ms)`, 'epg');
    if (count > 0) ctx.events.notify('programs', 'add');
    return count;
  } catch (error) {
    syncLog(`EPG streaming parser FAILED: ${rawMessage(error)}`, 'epg', secrets);
    syncLog('Keeping existing EPG data', 'epg');
    return 0;
  }
}

/** A playlist's guide (its url-tvg or the source's guide URL); programmes stored, 0 on failure. */
export async function syncM3uEpg(ctx, source, epgUrl, channels, onProgress) {
  const secrets = sourceSecrets(source);
  const started = ctx.now();
  try {
    syncLog('Starting M3U EPG sync with streaming parser', 'epg');
    const { mappings, excluded, total } = await sourceChannelMappings(ctx, source, channels);
    if (excluded > 0) syncLog(`${excluded} channels pinned to another feed, excluded from this EPG pass`, 'epg');
    syncLog(`${mappings.length}/${total - excluded} channels have EPG mapping (tvg-id or name); ${excluded} excluded by feed locks`, 'epg');
    if (mappings.length === 0) {
      syncLog('No channels for EPG matching, skipping EPG sync', 'epg');
      return 0;
    }
    const progress = (payload) => {
      const text = ctx.epg.formatProgress(payload);
      syncLog(text, 'epg');
      onProgress?.(text);
    };
    const result = await ctx.epg.streamParseEpg(source.id, source.name, epgUrl, mappings, progress,
      source.advanced_epg_matching, source.epg_timeshift_hours ?? 0, true, source.user_agent);
    await persistWorkingUrl(ctx, source, result.working_url);
    syncLog(`Matched ${result.matched_programs ?? 0}/${result.total_programs ?? 0} programs (${result.unmatched_channels ?? 0} unmatched EPG channels)`, 'epg');
    const count = insertedOf(result);
    if (count === 0) {
      syncLog('WARNING: No programs inserted! Keeping existing EPG data', 'epg');
      return 0;
    }
    ctx.events.notify('programs', 'clear');
    ctx.events.notify('programs', 'add');
    syncLog(`M3U EPG sync complete: ${count} programs stored in ${ctx.now() - started}ms`, 'epg');
    return count;
  } catch (error) {
    syncLog(`M3U EPG sync FAILED: ${rawMessage(error)}`, 'epg', secrets);
    return 0;
  }
}

/** The source's additional guides, each filling only channels still without a current guide. */
export async function syncAdditionalEpgWaterfall(ctx, source, channels, onProgress) {
  const urls = Array.isArray(source.additional_epg_urls) ? source.additional_epg_urls : [];
  if (urls.length === 0 || !channels?.length) return 0;
  const secrets = sourceSecrets(source);
  syncLog(`Starting waterfall additional EPG sync for source: ${source.name}`, 'epg');
  const { pins } = await loadFeedPins(ctx);
  const own = channels.filter((channel) => {
    const pin = pins.get(channel.stream_id);
    return pin === undefined || pin === String(source.id);
  });
  const needingOf = (filled) => own.filter((channel) => !filled.has(channel.stream_id));
  let needing = needingOf(await getStreamsWithCurrentPrograms(ctx, source.id));
  syncLog(`${needing.length}/${own.length} channels need EPG from additional sources`, 'epg');
  if (needing.length === 0) {
    syncLog('No channel needs EPG, skipping additional EPGs', 'epg');
    return 0;
  }
  let total = 0;
  const list = [...urls];
  for (let index = 0; index < list.length && needing.length > 0; index += 1) {
    const url = list[index];
    if (blank(url)) continue;
    const n = index + 1;
    try {
      syncLog(`Additional EPG ${n}/${list.length}: ${safeCut(url, 80, secrets)}...`, 'epg', secrets);
      onProgress?.(statusText('updatingEpgAdditional', { index: n, total: list.length }));
      const { mappings } = await sourceChannelMappings(ctx, source, needing);
      if (mappings.length === 0) {
        syncLog(`No channels with EPG IDs remaining for additional EPG ${n}`, 'epg');
        continue;
      }
      const result = await ctx.epg.streamParseEpg(source.id, source.name, url.trim(), mappings,
        (payload) => onProgress?.(ctx.epg.formatProgress(payload)),
        source.advanced_epg_matching, source.epg_timeshift_hours ?? 0, false, source.user_agent);
      const count = insertedOf(result);
      syncLog(`Additional EPG ${n}: inserted ${count} programs`, 'epg');
      if (result.working_url && result.working_url !== url && mayStoreUrl(result.working_url, url, secrets)) {
        list[index] = result.working_url;
        if (await saveSourceFields(ctx, source.id, { additional_epg_urls: [...list] })) {
          syncLog(`Persisted working additional EPG URL (${n}): ${safeText(result.working_url, secrets)}`, 'epg', secrets);
        }
      }
      if (count === 0) continue;
      total += count;
      needing = needingOf(await getStreamsWithCurrentPrograms(ctx, source.id));
      syncLog(`${needing.length} channels still need EPG after additional ${n}`, 'epg');
      ctx.events.notify('programs', 'add');
    } catch (error) {
      syncLog(`Additional EPG ${n} failed: ${rawMessage(error)}`, 'epg', secrets);
    }
  }
  syncLog(`Waterfall additional EPG complete: ${total} programs inserted total`, 'epg');
  return total;
}

// A link id names a file in the data folder: letters, digits, "-" and "_" only.
const SAFE_LINK_ID = /^[A-Za-z0-9_-]+$/;

/** Empties a global guide link's cache file; failures are ignored. */
export async function cleanupGlobalEpgCache(ctx, linkId) {
  if (!SAFE_LINK_ID.test(String(linkId ?? ''))) return;
  try {
    const cache = await ctx.openDatabase(`sqlite:epg_cache_${linkId}.db`);
    try {
      await cache.execute('DROP TABLE IF EXISTS epg_channels');
      await cache.execute('DROP TABLE IF EXISTS programs');
      await cache.execute('VACUUM');
    } finally {
      await Promise.resolve(cache.close?.()).catch(() => {});
    }
  } catch {
    // A cache that cannot be opened holds nothing to clear.
  }
}

/** Empties the guide (programmes, guide channels, link caches and their sync marks). */
export async function clearEpgCacheOnly(ctx) {
  const quietly = (work) => Promise.resolve().then(work).catch(() => {});
  await quietly(async () => {
    await ctx.db.execute('DELETE FROM programs');
    await ctx.db.execute('DELETE FROM epg_channels');
    ctx.events.notify('programs', 'clear');
  });
  const links = Array.isArray(ctx.settings()?.globalEpgLinks) ? ctx.settings().globalEpgLinks : [];
  for (const link of links) await cleanupGlobalEpgCache(ctx, link?.id);
  await quietly(async () => {
    const cleared = links.map(({ lastSynced, lastSyncResult, ...link }) => link);
    await ctx.storage()?.updateSettings({ globalEpgLinks: cleared });
  });
  await quietly(() => ctx.db.checkpoint('TRUNCATE'));
  await quietly(() => ctx.db.execute('VACUUM'));
}
