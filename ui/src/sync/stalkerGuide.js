// The guide of Stalker sources, which have no XMLTV file: the portal's full
// guide after each sync, and per-channel short guides for the rows the guide
// screen shows, remembered for three hours so that scrolling back asks nothing.

import { withSyncGate } from '../library/events.js';
import { Mutex } from '../library/mutex.js';
import { loadFeedPins } from './epgImport.js';
import { resolveSourceUserAgent } from './userAgent.js';
import { rawMessage, sourceSecrets, syncLog } from './syncLog.js';

export const CHANNEL_CACHE_KEY = 'stalker_channel_sync_cache';
export const CHANNEL_CACHE_TTL_MS = 10_800_000;
export const MAX_SHORT_GUIDE_REQUESTS = 15;
export const SHORT_GUIDE_ATTEMPTS = 3;
export const PLAYBACK_QUIET_MS = 5_000;
export const PLAYBACK_POLL_MS = 200;
const HOURS_AHEAD = 72;
const SHORT_GUIDE_SIZE = 10;

const clampHours = (hours) => Math.min(168, Math.max(1, hours));
const archiveHours = (channel) => {
  const hours = Number(channel?.tv_archive_duration);
  return clampHours(Number.isFinite(hours) && hours > 0 ? hours : 24);
};

/** The hours of past guide the source's catch-up channels can replay (24 without any). */
export function pastWindowHours(channels) {
  let largest = null;
  for (const channel of channels ?? []) {
    if (!(channel.tv_archive === 1 || channel.tv_archive === true || channel.tv_archive === '1')) continue;
    const hours = Number(channel.tv_archive_duration);
    if (Number.isFinite(hours) && (largest === null || hours > largest)) largest = hours;
  }
  return clampHours(largest ?? 24);
}

// The portal's "date time" texts are local time.
function localTime(text) {
  if (typeof text !== 'string') return null;
  const ms = Date.parse(text.trim().replace(' ', 'T'));
  return Number.isNaN(ms) ? null : ms;
}

/** A programme row from a portal entry; null when it has no usable times. */
export function stalkerProgramRow(program, streamId, sourceId) {
  let start = localTime(program?.time);
  let end = localTime(program?.time_to);
  let seconds;
  if (start !== null && end !== null) {
    seconds = Math.floor(start / 1000);
  } else {
    seconds = Math.trunc(Number(program?.start_timestamp));
    start = seconds * 1000;
    end = Number(program?.stop_timestamp) * 1000;
  }
  if (!Number.isFinite(start) || !Number.isFinite(end)) return null;
  return {
    id: `${streamId}_${seconds}`,
    stream_id: streamId,
    title: program?.name || '',
    description: program?.descr || '',
    start: new Date(start).toISOString(),
    end: new Date(end).toISOString(),
    source_id: sourceId,
  };
}

const pinnedElsewhere = (pins, streamId, sourceId) => {
  const pin = pins.get(streamId);
  return pin !== undefined && pin !== String(sourceId);
};

export function createStalkerGuide(ctx) {
  let cache = null; // stream id -> ms of its last short-guide request
  const saves = new Mutex();

  const clientOf = (source) => ctx.clients.stalker({ baseUrl: source.url, mac: source.mac, userAgent: source.user_agent }, source.id);

  async function loadCache() {
    if (cache) return cache;
    const loaded = new Map();
    try {
      const [row] = await ctx.db.query('SELECT value FROM prefs WHERE key = $1', [CHANNEL_CACHE_KEY]);
      const stored = row?.value ? JSON.parse(row.value) : {};
      for (const [id, at] of Object.entries(stored ?? {})) if (typeof at === 'number') loaded.set(id, at);
    } catch {
      // An unreadable cache only means the next requests are not skipped.
    }
    cache ??= loaded;
    return cache;
  }

  function saveCache() {
    return saves.run(async () => {
      const now = ctx.now();
      for (const [id, at] of cache) if (now - at > CHANNEL_CACHE_TTL_MS) cache.delete(id);
      try {
        await ctx.db.execute('INSERT OR REPLACE INTO prefs (key, value) VALUES ($1, $2)',
          [CHANNEL_CACHE_KEY, JSON.stringify(Object.fromEntries(cache))]);
      } catch {
        // Kept in memory for this page life.
      }
    });
  }

  /** Forgets the short-guide requests of a source's channels. */
  async function clearChannelSyncCache(sourceId) {
    await loadCache();
    const prefix = `${sourceId}_`;
    let removed = false;
    for (const id of [...cache.keys()]) {
      if (id.startsWith(prefix)) {
        cache.delete(id);
        removed = true;
      }
    }
    if (removed) await saveCache();
  }

  /** The portal's whole guide for a source; programmes stored, 0 (old guide kept) on failure. */
  async function syncStalkerEpg(source, channels) {
    const secrets = sourceSecrets(source);
    const log = (text) => syncLog(text, 'epg', secrets);
    if (!source?.mac) {
      log('Stalker source missing MAC address, skipping EPG sync');
      return 0;
    }
    try {
      log(`Starting EPG sync for Stalker source: ${source.name}`);
      const client = clientOf(source);
      const past = pastWindowHours(channels);
      log('Fetching EPG data from Stalker portal...');
      const guide = (await client.getEpg(HOURS_AHEAD, past)) ?? {};
      const entries = Object.entries(guide);
      log(`Received EPG for ${entries.length} channels`);
      if (entries.length === 0) {
        log('No EPG data returned from Stalker portal, keeping existing data');
        return 0;
      }
      const prefix = `${source.id}_`;
      const { pins } = await loadFeedPins(ctx);
      const excluded = new Set();
      for (const streamId of pins.keys()) {
        if (!streamId.startsWith(prefix) || !pinnedElsewhere(pins, streamId, source.id)) continue;
        excluded.add(streamId);
        excluded.add(streamId.slice(prefix.length));
      }
      const programs = [];
      let channelCount = 0;
      let skipped = 0;
      for (const [streamId, list] of entries) {
        if (excluded.has(streamId)) {
          skipped += 1;
          continue;
        }
        channelCount += 1;
        for (const program of list ?? []) {
          const row = stalkerProgramRow(program, streamId, source.id);
          if (row) programs.push(row);
        }
      }
      log(`Converted ${programs.length} programs from ${channelCount} channels${skipped > 0 ? `; ${skipped} pinned to another feed, excluded` : ''}`);
      if (programs.length === 0) {
        log('WARNING: No programs found! Keeping existing EPG data to avoid data loss');
        return 0;
      }
      log('Storing EPG data with optimized bulk operation...');
      await ctx.writer.replacePrograms(source.id, programs);
      log(`Stalker EPG sync complete: ${programs.length} programs stored`);
      await clearChannelSyncCache(source.id);
      return programs.length;
    } catch (error) {
      log(`Stalker EPG fetch FAILED: ${rawMessage(error)}`);
      log('Keeping existing EPG data');
      return 0;
    }
  }

  // Guide requests never compete with a stream that is starting.
  async function waitForPlayback() {
    for (;;) {
      const { resolving, lastStart } = ctx.playback();
      if (!resolving && !(ctx.now() - Number(lastStart || 0) < PLAYBACK_QUIET_MS)) return;
      await ctx.sleep(PLAYBACK_POLL_MS);
    }
  }

  async function shortGuides(source, channels, onProgress, force) {
    const work = resolveSourceUserAgent(source, ctx.settings());
    if (!work?.mac || !channels?.length) return 0;
    await loadCache();
    const { pins } = await loadFeedPins(ctx);
    const now = ctx.now();
    const selected = channels
      .filter((channel) => !pinnedElsewhere(pins, channel.stream_id, work.id))
      .filter((channel) => force || !cache.has(channel.stream_id) || now - cache.get(channel.stream_id) >= CHANNEL_CACHE_TTL_MS);
    if (selected.length === 0) {
      onProgress?.(0, 0);
      return 0;
    }
    for (const channel of selected) cache.set(channel.stream_id, now);
    await saveCache();
    try {
      const client = clientOf(work);
      const prefix = `${work.id}_`;
      const queue = selected.map((channel) => ({ channel, attempts: 0 }));
      const rows = [];
      const total = selected.length;
      let done = 0;
      const finish = () => {
        done += 1;
        onProgress?.(done, total);
      };
      const worker = async () => {
        while (queue.length > 0) {
          const entry = queue.shift();
          await waitForPlayback();
          entry.attempts += 1;
          const { stream_id: streamId } = entry.channel;
          const portalId = streamId.startsWith(prefix) ? streamId.slice(prefix.length) : streamId;
          try {
            const list = await client.getShortEpg(portalId, SHORT_GUIDE_SIZE, archiveHours(entry.channel));
            for (const program of list ?? []) {
              const row = stalkerProgramRow(program, streamId, work.id);
              if (row) rows.push(row);
            }
            finish();
          } catch {
            if (entry.attempts < SHORT_GUIDE_ATTEMPTS) {
              queue.push(entry);
            } else {
              cache.delete(streamId);
              await saveCache();
              finish();
            }
          }
        }
      };
      await Promise.all(Array.from({ length: Math.min(MAX_SHORT_GUIDE_REQUESTS, queue.length) }, worker));
      if (rows.length > 0) {
        await ctx.db.programs.bulkPut(rows);
        ctx.events.notify('programs', 'add');
      }
      return rows.length;
    } catch (error) {
      for (const channel of selected) cache.delete(channel.stream_id);
      await saveCache();
      throw error;
    }
  }

  /** Short guides of a source's channels not asked for within three hours (all with `force`); rows stored. */
  function syncStalkerShortEpg(source, channels, _categoryId, onProgress, force = false) {
    return withSyncGate(() => shortGuides(source, channels, onProgress, force));
  }

  return { syncStalkerEpg, syncStalkerShortEpg, clearChannelSyncCache };
}
