// After a source's sync, channels whose guide id the user pointed at another
// channel get that channel's current programmes copied onto them.

import { loadFeedPins } from './epgImport.js';
import { rawMessage, syncLog } from './syncLog.js';

export const ALIGN_GUIDE_CUTOFF_SQL = "datetime('now', '-1 hour')";
export const BUSY_ATTEMPTS = 15;
export const BUSY_PAUSE_MS = 150;
export const MAX_RUNNING_ALIGNMENTS = 2;

const GLOBAL_PREFIX = 'global_epg_';
const isBusy = (error) => /locked|code: 5|busy/i.test(rawMessage(error));

/** Runs `work` again while the library answers busy or locked, up to 15 times. */
export async function withBusyRetry(ctx, work) {
  for (let attempt = 1; ; attempt += 1) {
    try {
      return await work();
    } catch (error) {
      if (attempt >= BUSY_ATTEMPTS || !isBusy(error)) throw error;
      await ctx.sleep(BUSY_PAUSE_MS);
    }
  }
}

// Target: the overridden channel; source channel: one whose guide id (by id)
// or name (by name) is the override's guide id, not the target, and without
// an override of its own.
const pairsFrom = (match, join = '') => `
  FROM epg_channel_overrides o
  JOIN channels tc ON tc.stream_id = o.stream_id
  JOIN channels sc ON ${match} AND sc.stream_id <> o.stream_id${join}
  WHERE COALESCE(o.epg_channel_id, '') <> ''
    AND NOT EXISTS (SELECT 1 FROM epg_channel_overrides own WHERE own.stream_id = sc.stream_id)
    AND (tc.source_id = $1 OR sc.source_id = $1)`;

const BY_ID = 'sc.epg_channel_id = o.epg_channel_id';
const BY_NAME = 'sc.name = o.epg_channel_id';
const current = (alias) => `datetime(${alias}."end") >= ${ALIGN_GUIDE_CUTOFF_SQL}`;

/**
 * The pin filter for `unservableCount` unservable feeds ($2 on): an override
 * without pin, pinned to a feed that is gone, or pinned to the source
 * channel's own source.
 */
export function pinFilterSql(unservableCount) {
  const listed = unservableCount > 0
    ? ` OR o.epg_source_id IN (${Array.from({ length: unservableCount }, (_, i) => `$${i + 2}`).join(', ')})`
    : '';
  return `(COALESCE(o.epg_source_id, '') = ''${listed}
    OR (substr(o.epg_source_id, 1, ${GLOBAL_PREFIX.length}) <> '${GLOBAL_PREFIX}' AND o.epg_source_id = sc.source_id))`;
}

function insertSql(match, pinFilter) {
  const programs = `\n  JOIN programs p ON p.stream_id = sc.stream_id AND ${current('p')}`;
  return `INSERT OR REPLACE INTO programs (id, stream_id, title, subtitle, description, start, "end", source_id)
  SELECT o.stream_id || '_' || CAST(CAST(strftime('%s', p.start) AS INTEGER) * 1000 AS TEXT),
         o.stream_id, p.title, p.subtitle, p.description, p.start, p."end", tc.source_id
  ${pairsFrom(match, programs)}
    AND ${pinFilter}
  GROUP BY o.stream_id, p.start`;
}

/** The three statements of an alignment: delete, insert by guide id, insert by name. */
export function buildAlignmentStatements(pinFilter) {
  const deleteProgramsSql = `DELETE FROM programs WHERE stream_id IN (
  SELECT o.stream_id ${pairsFrom(`(${BY_ID} OR ${BY_NAME})`)}
    AND ${pinFilter}
    AND EXISTS (SELECT 1 FROM programs sp WHERE sp.stream_id = sc.stream_id AND ${current('sp')}))`;
  return {
    deleteProgramsSql,
    insertByIdSql: insertSql(BY_ID, pinFilter),
    insertByNameSql: insertSql(BY_NAME, pinFilter),
  };
}

const HAS_LINKS_SQL = `SELECT 1 AS found ${pairsFrom(`(${BY_ID} OR ${BY_NAME})`)} LIMIT 1`;

/** Channels pinned to a feed other than their own source, for the diagnostics. */
export async function getFeedLockedRows(ctx, key) {
  try {
    const pinned = await ctx.db.query(
      "SELECT 1 AS found FROM epg_channel_overrides WHERE epg_source_id IS NOT NULL AND TRIM(epg_source_id) <> '' LIMIT 1",
    );
    if (pinned.length === 0) return [];
    const linkMode = String(key).startsWith(GLOBAL_PREFIX);
    const scope = linkMode ? 'o.epg_source_id = $1' : '(c.source_id = $1 OR o.epg_source_id = $1)';
    return await ctx.db.query(
      `SELECT o.stream_id, COALESCE(c.alias, c.name) AS channel_name, c.source_id AS channel_source,
              o.epg_channel_id AS match_key, o.epg_source_id AS pin,
              (SELECT COUNT(*) FROM programs p WHERE p.stream_id = o.stream_id) AS rows_now,
              (SELECT MAX(p."end") FROM programs p WHERE p.stream_id = o.stream_id) AS end_now
       FROM epg_channel_overrides o LEFT JOIN channels c ON c.stream_id = o.stream_id
       WHERE o.epg_source_id IS NOT NULL AND TRIM(o.epg_source_id) <> ''
         AND o.epg_source_id <> COALESCE(c.source_id, '') AND ${scope}`,
      [key],
    );
  } catch {
    return [];
  }
}

const short = (id) => {
  const text = String(id ?? '');
  return text.length > 8 ? `${text.slice(0, 8)}…` : text;
};
const countText = (result) => (typeof result?.rowsAffected === 'number' ? result.rowsAffected : '?');

function logLockedDiagnostics(sourceId, before, after, results, unservable) {
  const [deleted, byId, byName] = results.map(countText);
  syncLog(`[Sync] Feed-locked channels for source ${short(sourceId)}: ${after.length} target(s); deleted ${deleted} row(s), inserted ${byId} by tvg-id + ${byName} by name`);
  const previous = new Map(before.map((row) => [row.stream_id, row]));
  for (const row of after.slice(0, 20)) {
    const pin = String(row.pin);
    const feed = pin.startsWith(GLOBAL_PREFIX) ? `global link ${short(pin.slice(GLOBAL_PREFIX.length))}` : short(pin);
    const mark = unservable.includes(pin) ? ' [pin unservable — ignored]' : '';
    const old = previous.get(row.stream_id);
    syncLog(`[Sync]   ${row.channel_name || row.stream_id} (${short(row.channel_source)}) pinned to ${feed}${mark}: rows ${old?.rows_now ?? 0} -> ${row.rows_now}, end ${old?.end_now ?? '-'} -> ${row.end_now ?? '-'}, key ${row.match_key || 'name'}`);
  }
  if (after.length > 20) syncLog(`[Sync]   …and ${after.length - 20} more feed-locked channel(s)`);
}

/** Copies current programmes onto the overridden channels touching `sourceId`; never throws. */
export async function alignOverriddenChannelPrograms(ctx, sourceId, onTime) {
  try {
    const links = await withBusyRetry(ctx, () => ctx.db.query(HAS_LINKS_SQL, [sourceId]));
    if (links.length === 0) {
      syncLog(`[Sync] Skipping bulk EPG alignment for source: ${sourceId} (no overrides)`);
      return;
    }
    const { unservableFeeds } = await loadFeedPins(ctx);
    const statements = buildAlignmentStatements(pinFilterSql(unservableFeeds.length));
    const values = [sourceId, ...unservableFeeds];
    syncLog(`[Sync] Starting bulk EPG alignment for source: ${sourceId}...`);
    const before = await getFeedLockedRows(ctx, sourceId);
    const started = ctx.now();
    // One transaction: a failing insert must not leave the targets emptied.
    const results = await withBusyRetry(ctx, () => ctx.db.transaction('rw', [], async () => [
      await ctx.db.execute(statements.deleteProgramsSql, values),
      await ctx.db.execute(statements.insertByIdSql, values),
      await ctx.db.execute(statements.insertByNameSql, values),
    ]));
    const after = await getFeedLockedRows(ctx, sourceId);
    logLockedDiagnostics(sourceId, before, after, results, unservableFeeds);
    const elapsed = ctx.now() - started;
    onTime?.(elapsed);
    syncLog(`[Sync] Bulk EPG alignment complete in ${elapsed.toFixed(2)}ms`);
    ctx.events.notify('programs', 'clear');
    ctx.events.notify('programs', 'add');
  } catch (error) {
    syncLog(`[Sync] Bulk EPG alignment ended: ${rawMessage(error)}`);
  }
}

/** Alignments queued during a sync of all sources, at most two at once. */
export function createAlignmentQueue(run) {
  const queue = { ids: [], running: 0, waiter: null, maxMs: 0 };
  const settleWaiter = () => {
    if (queue.ids.length === 0 && queue.running === 0 && queue.waiter) {
      const waiter = queue.waiter;
      queue.waiter = null;
      waiter();
    }
  };
  const pump = () => {
    while (queue.running < MAX_RUNNING_ALIGNMENTS && queue.ids.length > 0) {
      const id = queue.ids.shift();
      queue.running += 1;
      Promise.resolve()
        .then(() => run(id, (ms) => { queue.maxMs = Math.max(queue.maxMs, ms); }))
        .catch(() => {})
        .finally(() => {
          queue.running -= 1;
          pump();
          settleWaiter();
        });
    }
  };
  return {
    state: queue,
    enqueue(id) {
      queue.ids.push(id);
      pump();
    },
    pending: () => queue.ids.length + queue.running,
    /** Resolves once nothing is queued or running; a later call replaces an earlier waiter. */
    idle() {
      if (queue.ids.length === 0 && queue.running === 0) return Promise.resolve();
      return new Promise((resolve) => {
        queue.waiter = resolve;
      });
    },
    clear() {
      queue.ids = [];
      queue.running = 0;
      queue.waiter = null;
    },
    takeMaxMs() {
      const value = queue.maxMs;
      queue.maxMs = 0;
      return value;
    },
  };
}
