// A stream's EPG overrides: its row of `epg_channel_overrides`, programme
// edits in `epg_program_overrides`, and the copies of a guide channel's
// programmes into the stream. Every change that deletes and refills a
// stream's programmes runs as one immediate transaction, so a failure or a
// concurrent import never leaves the stream empty.

import { chunk } from '../library/sqlText.js';
import { shiftedProgramTime } from '../library/schema.js';
import { GLOBAL_FEED_PREFIX } from './epgContext.js';
import { guideTimeToUtc } from './guideTimes.js';

const OVERRIDE_COLUMNS = [
  'stream_id', 'epg_channel_id', 'stream_icon', 'logo_background', 'logo_padding', 'timeshift_hours', 'epg_source_id',
  'match_by_alias',
];
const PROGRAM_COLUMNS = ['id', 'stream_id', 'title', 'subtitle', 'description', 'start', 'end', 'source_id'];
const ROWS_PER_INSERT = 100;
const STREAMS_PER_DELETE = 200;
const DAY_MS = 86_400_000;

const blank = (value) => value === null || value === undefined || String(value).trim() === '';
const text = (value) => (value === null || value === undefined ? '' : String(value));
const truthy = (value) => value === true || value === 1 || value === '1' || value === 'true';
const nonBlankText = (value) => (typeof value === 'string' && value.trim() !== '' ? value : null);
const marks = (n) => new Array(n).fill('?').join(',');

const CHANNEL_PROGRAMS_SQL = `SELECT p.id AS id, p.stream_id AS stream_id,
    COALESCE(o.title, p.title) AS title, COALESCE(o.subtitle, p.subtitle) AS subtitle,
    COALESCE(o.description, p.description) AS description,
    ${shiftedProgramTime('start')} AS start, ${shiftedProgramTime('end')} AS "end",
    p.source_id AS source_id, CASE WHEN o.id IS NULL THEN 0 ELSE 1 END AS has_override,
    COALESCE(o.is_deleted, 0) AS is_deleted, 0 AS is_custom
  FROM programs p
  LEFT JOIN sourcesMeta sm ON sm.source_id = p.source_id
  LEFT JOIN epg_channel_overrides co ON co.stream_id = p.stream_id
  LEFT JOIN epg_program_overrides o ON o.id = p.id AND o.is_custom = 0
  WHERE p.stream_id = $1 AND p.start BETWEEN $2 AND $3
  ORDER BY p.start`;
const CUSTOM_PROGRAMS_SQL = `SELECT id, stream_id, title, subtitle, description, start, "end", '' AS source_id,
    1 AS has_override, is_deleted, 1 AS is_custom
  FROM epg_program_overrides WHERE stream_id = $1 AND is_custom = 1 AND start BETWEEN $2 AND $3`;

const toProgramRecord = (row) => ({
  id: row.id,
  stream_id: row.stream_id,
  title: text(row.title),
  subtitle: text(row.subtitle),
  description: text(row.description),
  start: row.start,
  end: row.end,
  source_id: row.source_id,
  has_override: truthy(row.has_override),
  is_deleted: truthy(row.is_deleted),
  is_custom: truthy(row.is_custom),
});

/** The prior-override snapshot kept for undoing a match. */
export function snapshotOverride(row) {
  const shift = Number(row?.override_timeshift_hours);
  return {
    streamIcon: nonBlankText(row?.override_stream_icon),
    timeshiftHours: Number.isFinite(shift) && shift !== 0 && row?.override_timeshift_hours !== null ? shift : null,
    logoBackground: nonBlankText(row?.override_logo_background),
    logoPadding: nonBlankText(row?.override_logo_padding),
    feedSourceId: nonBlankText(row?.override_epg_source_id),
    matchByAlias: truthy(row?.match_by_alias) ? true : null,
  };
}

const snapshotHoldsAnything = (prior) => Boolean(prior && (prior.streamIcon || prior.logoBackground || prior.logoPadding
  || prior.feedSourceId || prior.matchByAlias || (prior.timeshiftHours && prior.timeshiftHours !== 0)));

export function createOverrideStore(ctx) {
  const getChannelOverride = async (streamId) => (await ctx.query(
    'SELECT * FROM epg_channel_overrides WHERE stream_id = $1', [streamId]))[0] ?? null;

  const writeOverride = (row) => ctx.execute(
    `INSERT OR REPLACE INTO epg_channel_overrides (${OVERRIDE_COLUMNS.join(', ')}) VALUES (${marks(OVERRIDE_COLUMNS.length)})`,
    OVERRIDE_COLUMNS.map((column) => row[column] ?? null),
  );

  /** Stores the stream's row with the given fields over it; a field given as undefined clears its column. */
  async function saveChannelOverride(fields) {
    const stored = fields.stream_id ? await getChannelOverride(fields.stream_id) : null;
    await writeOverride({ ...(stored ?? {}), ...fields });
    ctx.notify('epg_channel_overrides', 'update');
    ctx.notify('programs', 'update');
    ctx.notify('channels', 'update');
  }

  /**
   * Logo background and padding of many streams; rows left with nothing are
   * deleted. The read and the writes are one immediate transaction, so a
   * guide edit made meanwhile on another connection waits and is not
   * overwritten with what was read before it. Only the logo columns are
   * written: whatever else a row holds stays as it is.
   */
  async function saveLogoOverrides(changes) {
    const list = (changes ?? []).filter((change) => change?.streamId);
    if (list.length === 0) return;
    const ids = [...new Set(list.map((change) => change.streamId))];
    await ctx.atomically(async (announce) => {
      const stored = new Map();
      for (const piece of chunk(ids, 400)) {
        const rows = await ctx.query(`SELECT * FROM epg_channel_overrides WHERE stream_id IN (${marks(piece.length)})`, piece);
        for (const row of rows) stored.set(row.stream_id, row);
      }
      const deletes = new Set();
      const puts = new Map();
      for (const change of list) {
        const row = stored.get(change.streamId) ?? null;
        const last = puts.get(change.streamId);
        const background = 'logoBackground' in change
          ? (change.logoBackground === 'auto' ? null : change.logoBackground ?? null)
          : last?.background ?? row?.logo_background ?? null;
        const padding = 'logoPadding' in change ? change.logoPadding ?? null : last?.padding ?? row?.logo_padding ?? null;
        const carriesMore = row && (!blank(row.epg_channel_id) || !blank(row.stream_icon) || !blank(row.epg_source_id)
          || truthy(row.match_by_alias) || (Number(row.timeshift_hours) || 0) !== 0);
        if (blank(background) && blank(padding) && !carriesMore) {
          puts.delete(change.streamId);
          if (row) deletes.add(change.streamId);
          continue;
        }
        deletes.delete(change.streamId);
        puts.set(change.streamId, { background, padding });
      }
      for (const piece of chunk([...deletes], STREAMS_PER_DELETE)) {
        await ctx.execute(`DELETE FROM epg_channel_overrides WHERE stream_id IN (${marks(piece.length)})`, piece);
      }
      for (const piece of chunk([...puts], ROWS_PER_INSERT)) {
        await ctx.execute([
          'INSERT INTO epg_channel_overrides (stream_id, logo_background, logo_padding, timeshift_hours)',
          `VALUES ${piece.map(() => '(?, ?, ?, 0)').join(', ')}`,
          'ON CONFLICT(stream_id) DO UPDATE SET logo_background = excluded.logo_background,',
          'logo_padding = excluded.logo_padding, timeshift_hours = COALESCE(timeshift_hours, 0)',
        ].join('\n'), piece.flatMap(([streamId, { background, padding }]) => [streamId, background, padding]));
      }
      if (deletes.size) announce('epg_channel_overrides', 'delete');
      if (puts.size) announce('epg_channel_overrides', 'update');
      announce('channels', 'update');
    });
  }

  /** The stream's programmes within `days` of now, overrides and shifts applied, with its custom ones. */
  async function loadChannelPrograms(streamId, days = 3) {
    const now = ctx.now();
    const from = new Date(now - days * DAY_MS).toISOString();
    const to = new Date(now + days * DAY_MS).toISOString();
    const [guide, custom] = await Promise.all([
      ctx.query(CHANNEL_PROGRAMS_SQL, [streamId, from, to]),
      ctx.query(CUSTOM_PROGRAMS_SQL, [streamId, from, to]),
    ]);
    return [...guide, ...custom].map(toProgramRecord).sort((a, b) => text(a.start).localeCompare(text(b.start)));
  }

  /** Where a guide channel's programmes come from: a cache file, a library channel carrying the id, or null. */
  async function resolveEpgSource(epgChannelId, feed = undefined, excludeStreamId = undefined) {
    const id = String(epgChannelId ?? '').trim();
    if (!id) return null;
    if (feed && String(feed).startsWith(GLOBAL_FEED_PREFIX)) return { kind: 'cache', linkId: String(feed).slice(GLOBAL_FEED_PREFIX.length) };
    const params = [id];
    // "+c.source_id" keeps the planner on the guide-id index: a source holds
    // far more channels than carry one guide id.
    let narrow = '';
    if (feed) {
      params.push(feed);
      narrow += ` AND +c.source_id = $${params.length}`;
    }
    if (excludeStreamId) {
      params.push(excludeStreamId);
      narrow += ` AND c.stream_id != $${params.length}`;
    }
    // The channels whose effective guide id is the one asked for: their own
    // id when no override maps them, else the override's; own ids first.
    const [row] = await ctx.query([
      'SELECT stream_id FROM (',
      'SELECT c.stream_id AS stream_id, 0 AS mapped',
      'FROM channels c',
      'LEFT JOIN epg_channel_overrides o ON o.stream_id = c.stream_id',
      `WHERE c.epg_channel_id = $1 AND o.epg_channel_id IS NULL${narrow}`,
      'UNION ALL',
      'SELECT c.stream_id AS stream_id, 1 AS mapped',
      'FROM epg_channel_overrides o',
      'JOIN channels c ON c.stream_id = o.stream_id',
      `WHERE o.epg_channel_id = $1${narrow}`,
      ')',
      'ORDER BY mapped ASC, stream_id ASC',
      'LIMIT 1',
    ].join('\n'), params);
    return row ? { kind: 'channel', streamId: row.stream_id } : null;
  }

  async function cachePrograms(linkId, epgChannelId, ordered) {
    const file = await ctx.openCache(linkId);
    return file.select(`SELECT * FROM programs WHERE stream_id = $1${ordered ? ' ORDER BY start ASC' : ''}`, [epgChannelId]);
  }

  /** A guide channel's programmes, from its cache file or from the library channel that carries it. */
  async function loadEpgChannelPrograms(epgChannelId, days = 3, feed = undefined) {
    if (feed && String(feed).startsWith(GLOBAL_FEED_PREFIX)) {
      try {
        const rows = await cachePrograms(String(feed).slice(GLOBAL_FEED_PREFIX.length), epgChannelId, true);
        return rows.map((row) => toProgramRecord({ ...row, source_id: feed, has_override: 0, is_deleted: 0, is_custom: 0 }));
      } catch {
        return [];
      }
    }
    const source = await resolveEpgSource(epgChannelId, feed);
    return source?.kind === 'channel' ? loadChannelPrograms(source.streamId, days) : [];
  }

  const programCount = async (streamId) => Number((await ctx.query(
    'SELECT COUNT(*) AS rows FROM programs WHERE stream_id = $1', [streamId]))[0]?.rows ?? 0);

  // Inside a transaction: the target's programmes replaced by a copy of another stream's.
  async function copyChannelPrograms(target, from) {
    const [counts] = await ctx.query([
      'SELECT',
      '(SELECT COUNT(*) FROM programs WHERE stream_id = $1) AS source_rows,',
      '(SELECT COUNT(*) FROM programs WHERE stream_id = $2) AS target_rows',
    ].join('\n'), [from, target]);
    const sourceRows = Number(counts?.source_rows ?? 0);
    if (sourceRows === 0) return Number(counts?.target_rows ?? 0);
    const [channel] = await ctx.query('SELECT source_id FROM channels WHERE stream_id = $1 LIMIT 1', [target]);
    await ctx.execute('DELETE FROM programs WHERE stream_id = $1', [target]);
    await ctx.execute([
      'INSERT OR REPLACE INTO programs (id, stream_id, title, subtitle, description, start, end, source_id)',
      'SELECT',
      "$1 || '_' || start AS id,",
      '$1 AS stream_id,',
      'title, subtitle, description, start, end,',
      '$3 AS source_id',
      'FROM programs',
      'WHERE stream_id = $2',
    ].join('\n'), [target, from, channel?.source_id ?? 'unknown']);
    return sourceRows;
  }

  async function insertPrograms(rows) {
    for (const piece of chunk(rows, ROWS_PER_INSERT)) {
      await ctx.execute(
        `INSERT OR REPLACE INTO programs (${PROGRAM_COLUMNS.map((c) => `"${c}"`).join(', ')}) VALUES ${
          piece.map(() => `(${marks(PROGRAM_COLUMNS.length)})`).join(', ')}`,
        piece.flatMap((row) => PROGRAM_COLUMNS.map((column) => row[column] ?? null)),
      );
    }
  }

  /** Copies a guide channel's programmes into the stream; answers the stream's programme count. */
  async function applyGuideToChannel(streamId, epgChannelId, feed = undefined) {
    const source = await resolveEpgSource(epgChannelId, feed, streamId);
    if (!source) return programCount(streamId);
    if (source.kind === 'cache') {
      let cached;
      try {
        cached = await cachePrograms(source.linkId, String(epgChannelId).trim(), false);
      } catch {
        return programCount(streamId);
      }
      const [channel] = await ctx.query('SELECT source_id FROM channels WHERE stream_id = $1 LIMIT 1', [streamId]);
      const rows = [];
      for (const program of cached) {
        const start = guideTimeToUtc(program.start);
        const end = guideTimeToUtc(program.end);
        if (!start || !end) continue;
        rows.push({
          id: `${streamId}_${start}`, stream_id: streamId, title: program.title, subtitle: program.subtitle,
          description: program.description, start, end, source_id: channel?.source_id ?? null,
        });
      }
      if (rows.length === 0) return programCount(streamId);
      await ctx.atomically(async (announce) => {
        await ctx.execute('DELETE FROM programs WHERE stream_id = $1', [streamId]);
        await insertPrograms(rows);
        announce('programs', 'clear');
        announce('programs', 'add');
      });
      return rows.length;
    }
    return ctx.atomically(async (announce) => {
      const count = await copyChannelPrograms(streamId, source.streamId);
      announce('programs', 'clear');
      announce('programs', 'add');
      return count;
    });
  }

  /**
   * Many matches at once, as an automatch run makes them: each stream's
   * override row gets the guide id, icon, offset, pin and alias flag given
   * (its logo tile stays), then each guide's programmes are copied in as
   * applyGuideToChannel does. A failed copy is left for the next import.
   * Items: { streamId, epgChannelId, streamIcon, timeshiftHours, feedPin,
   * matchByAlias, guideFeed } (guideFeed: where the guide channel came from).
   */
  async function applyMatches(items) {
    const list = (items ?? []).filter((item) => item?.streamId && !blank(item.epgChannelId));
    if (list.length === 0) return;
    const columns = ['stream_id', 'epg_channel_id', 'stream_icon', 'timeshift_hours', 'epg_source_id', 'match_by_alias'];
    for (const piece of chunk(list, ROWS_PER_INSERT)) {
      await ctx.execute([
        `INSERT INTO epg_channel_overrides (${columns.join(', ')})`,
        `VALUES ${piece.map(() => `(${marks(columns.length)})`).join(', ')}`,
        `ON CONFLICT(stream_id) DO UPDATE SET ${columns.slice(1).map((column) => `${column} = excluded.${column}`).join(', ')}`,
      ].join('\n'), piece.flatMap((item) => [item.streamId, String(item.epgChannelId), item.streamIcon ?? null,
        item.timeshiftHours ?? 0, item.feedPin ?? null, item.matchByAlias ? 1 : 0]));
    }
    ctx.notify('epg_channel_overrides', 'update');
    ctx.notify('channels', 'update');

    // One look-up per piece for the library channels carrying the guide ids, with whether they hold programmes.
    const fromCache = list.filter((item) => String(item.guideFeed ?? '').startsWith(GLOBAL_FEED_PREFIX));
    const fromLibrary = list.filter((item) => !fromCache.includes(item));
    for (const piece of chunk(fromLibrary, ROWS_PER_INSERT)) {
      const ids = [...new Set(piece.map((item) => String(item.epgChannelId).trim()))];
      const rows = await ctx.query([
        'SELECT stream_id, source_id, guide_id, mapped,',
        '(SELECT COUNT(*) FROM programs p WHERE p.stream_id = carriers.stream_id) AS programmes',
        'FROM (',
        'SELECT c.stream_id AS stream_id, c.source_id AS source_id, c.epg_channel_id AS guide_id, 0 AS mapped',
        'FROM channels c LEFT JOIN epg_channel_overrides o ON o.stream_id = c.stream_id',
        `WHERE c.epg_channel_id IN (${marks(ids.length)}) AND o.epg_channel_id IS NULL`,
        'UNION ALL',
        'SELECT c.stream_id, c.source_id, o.epg_channel_id, 1',
        'FROM epg_channel_overrides o JOIN channels c ON c.stream_id = o.stream_id',
        `WHERE o.epg_channel_id IN (${marks(ids.length)})`,
        ') carriers',
        'ORDER BY mapped ASC, stream_id ASC',
      ].join('\n'), [...ids, ...ids]);
      for (const item of piece) {
        const id = String(item.epgChannelId).trim();
        const carrier = rows.find((row) => row.guide_id === id && row.stream_id !== item.streamId
          && (!item.guideFeed || String(row.source_id) === String(item.guideFeed)));
        if (!carrier || Number(carrier.programmes) === 0) continue;
        await ctx.atomically(async (announce) => {
          await copyChannelPrograms(item.streamId, carrier.stream_id);
          announce('programs', 'clear');
          announce('programs', 'add');
        }).catch(() => {});
      }
    }
    for (const item of fromCache) await applyGuideToChannel(item.streamId, item.epgChannelId, item.guideFeed).catch(() => {});
  }

  // Inside a transaction: puts one match back as it was before the run, unless the user changed it since.
  async function revertMatch(streamId, epgChannelId, prior) {
    const stored = await getChannelOverride(streamId);
    if (!stored || blank(stored.epg_channel_id)) return { outcome: 'missing', restored: false };
    if (String(stored.epg_channel_id) !== String(epgChannelId)) return { outcome: 'modified', restored: false };
    if (snapshotHoldsAnything(prior)) {
      await writeOverride({
        stream_id: streamId,
        epg_channel_id: null,
        stream_icon: prior.streamIcon,
        logo_background: prior.logoBackground,
        logo_padding: prior.logoPadding,
        timeshift_hours: prior.timeshiftHours ?? 0,
        epg_source_id: prior.feedSourceId,
        match_by_alias: prior.matchByAlias ? 1 : null,
      });
      return { outcome: 'unmatched', restored: true };
    }
    await ctx.execute('DELETE FROM epg_channel_overrides WHERE stream_id = $1', [streamId]);
    return { outcome: 'unmatched', restored: false };
  }

  const announceUnmatch = (announce, restored) => {
    announce('epg_channel_overrides', restored ? 'update' : 'delete');
    announce('channels', 'update');
    announce('programs', 'clear');
    announce('programs', 'add');
  };

  /** Undoes one match: "unmatched", "missing" or "modified" (changed since; left alone). */
  async function unmatchChannel(streamId, epgChannelId, prior) {
    return ctx.atomically(async (announce) => {
      const { outcome, restored } = await revertMatch(streamId, epgChannelId, prior);
      if (outcome === 'unmatched') {
        await ctx.execute('DELETE FROM programs WHERE stream_id = $1', [streamId]);
        announceUnmatch(announce, restored);
      }
      return outcome;
    });
  }

  /** Undoes many matches at once. */
  async function undoMatches(items) {
    return ctx.atomically(async (announce) => {
      const undoneStreamIds = [];
      const modifiedStreamIds = [];
      const unmatched = [];
      let anyRestored = false;
      for (const { streamId, epgChannelId, prior } of items ?? []) {
        const { outcome, restored } = await revertMatch(streamId, epgChannelId, prior);
        if (outcome === 'modified') modifiedStreamIds.push(streamId);
        else undoneStreamIds.push(streamId);
        if (outcome === 'unmatched') unmatched.push(streamId);
        anyRestored ||= restored;
      }
      for (const piece of chunk(unmatched, STREAMS_PER_DELETE)) {
        await ctx.execute(`DELETE FROM programs WHERE stream_id IN (${piece.map((_, i) => `$${i + 1}`).join(',')})`, piece);
      }
      if (unmatched.length) announceUnmatch(announce, anyRestored);
      return { undoneStreamIds, modifiedStreamIds };
    });
  }

  /** Removes every EPG edit of the stream and gives it back the programmes of its own guide id. */
  async function resetChannelEpg(streamId) {
    await ctx.atomically(async (announce) => {
      const [channel] = await ctx.query('SELECT epg_channel_id, source_id FROM channels WHERE stream_id = $1', [streamId]);
      const override = await getChannelOverride(streamId);
      await ctx.execute('DELETE FROM epg_channel_overrides WHERE stream_id = $1', [streamId]);
      await ctx.execute('DELETE FROM epg_program_overrides WHERE stream_id = $1', [streamId]);
      const ownId = String(channel?.epg_channel_id ?? '').trim();
      const other = ownId ? await resolveEpgSource(ownId, channel.source_id, streamId) : null;
      if (other?.kind === 'channel') await copyChannelPrograms(streamId, other.streamId);
      else if (override) {
        const pin = String(override.epg_source_id ?? '').trim();
        const mapped = String(override.epg_channel_id ?? '').trim();
        // An override that only held a logo or a shift did not change where the programmes came from.
        const changedMapping = !ownId || (pin && pin !== String(channel?.source_id ?? ''))
          || (mapped && mapped !== ownId);
        if (changedMapping) await ctx.execute('DELETE FROM programs WHERE stream_id = $1', [streamId]);
      }
      announce('epg_channel_overrides', 'delete');
      announce('epg_program_overrides', 'delete');
      announce('programs', 'clear');
      announce('programs', 'add');
    });
  }

  const programEditNotices = (kind) => {
    ctx.notify('epg_program_overrides', kind);
    ctx.notify('programs', 'update');
  };

  async function saveProgramOverride(o) {
    await ctx.execute([
      'INSERT OR REPLACE INTO epg_program_overrides',
      '(id, stream_id, title, subtitle, description, start, end, is_deleted, is_custom)',
      'VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)',
    ].join('\n'), [o.id, o.stream_id, o.title ?? null, o.subtitle ?? null, o.description ?? null, o.start ?? null,
      o.end ?? null, o.is_deleted ? 1 : 0, o.is_custom ? 1 : 0]);
    programEditNotices('update');
  }

  async function deleteProgramOverride(id) {
    await ctx.execute('DELETE FROM epg_program_overrides WHERE id = $1', [id]);
    programEditNotices('delete');
  }

  async function restoreProgram(id) {
    await ctx.execute('UPDATE epg_program_overrides SET is_deleted = 0 WHERE id = $1', [id]);
    programEditNotices('update');
  }

  // The Matches tab reads every override row (tens of thousands on a large
  // library): SQLite packs them into one JSON text of lists, which crosses the
  // bridge as one value instead of as a row object each.
  const unpack = (rows) => JSON.parse(rows[0]?.packed ?? '[]');

  /** Every override row with its channel. */
  async function loadEpgMatches() {
    const packed = (alias) => `SELECT json_group_array(json_array(o.stream_id, c.name, c.source_id, o.epg_channel_id,
      o.epg_source_id, ${alias})) AS packed
      FROM epg_channel_overrides o
      JOIN channels c ON c.stream_id = o.stream_id`;
    let rows;
    try {
      rows = unpack(await ctx.query(packed('o.match_by_alias')));
    } catch {
      rows = unpack(await ctx.query(packed('0')));
    }
    return rows.map(([streamId, channelName, sourceId, epgChannelId, feedRef, matchByAlias]) => ({
      streamId,
      channelName: text(channelName),
      sourceId,
      epgChannelId,
      feedRef: feedRef ?? null,
      matchByAlias: matchByAlias === 1 || matchByAlias === true,
    }));
  }

  /** Stream id -> sorted category names, for the overridden streams. */
  async function loadMatchCategories() {
    try {
      const rows = unpack(await ctx.query(`SELECT json_group_array(json_array(cc.stream_id, cat.alias, cat.category_name)) AS packed
        FROM channel_categories cc
        JOIN epg_channel_overrides o ON o.stream_id = cc.stream_id
        LEFT JOIN categories cat ON cat.category_id = cc.category_id AND cat.source_id = cc.source_id`));
      const names = new Map();
      for (const [streamId, alias, categoryName] of rows) {
        const name = String(alias ?? '').trim() || String(categoryName ?? '').trim();
        if (!name) continue;
        if (!names.has(streamId)) names.set(streamId, new Set());
        names.get(streamId).add(name);
      }
      return new Map([...names].map(([id, set]) => [id, [...set].sort((a, b) => a.localeCompare(b))]));
    } catch {
      return new Map();
    }
  }

  return {
    getChannelOverride, saveChannelOverride, saveLogoOverrides, loadChannelPrograms, resolveEpgSource,
    loadEpgChannelPrograms, applyGuideToChannel, applyMatches, unmatchChannel, undoMatches, resetChannelEpg, saveProgramOverride,
    deleteProgramOverride, restoreProgram, loadEpgMatches, loadMatchCategories,
  };
}
