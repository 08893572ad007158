// The automatch run over channels without a TVG-ID, and applying one guide
// channel to one stream. Pure of React: the tabs drive these, the tests and
// the benchmark call them directly.

import { GLOBAL_FEED_PREFIX } from '../epgContext.js';
import { automatchEpgChannel, bestScoredCandidate, buildCandidateIndex, matchNameOf } from '../matching.js';
import { snapshotOverride } from '../overrideStore.js';
import { normalizeLogoPadding } from './useChannelForm.js';

const truthy = (value) => value === true || value === 1 || value === '1' || value === 'true';
const trimmed = (value) => String(value ?? '').trim();
const percent = (score) => Math.round(Number(score ?? 0) * 100);

/**
 * The feed pin stored for a candidate applied to a channel: a source id as it
 * is; a global EPG link's reference only when that link serves the channel's
 * source (an unlisted link cannot fill the channel, so pinning to it would
 * leave the channel without a guide); else none.
 */
export function resolveFeedPin(feedRef, channelSourceId, links = []) {
  const feed = trimmed(feedRef);
  if (!feed) return null;
  if (!feed.startsWith(GLOBAL_FEED_PREFIX)) return feed;
  const source = trimmed(channelSourceId);
  if (!source) return null;
  const linkId = feed.slice(GLOBAL_FEED_PREFIX.length);
  const serves = (Array.isArray(links) ? links : []).some((link) => String(link?.id ?? '') === linkId
    && Array.isArray(link.sourceIds) && link.sourceIds.map(String).includes(source));
  return serves ? feed : null;
}

const NO_TVG_ID = '(COALESCE(o.epg_channel_id, c.epg_channel_id) IS NULL'
  + " OR TRIM(COALESCE(o.epg_channel_id, c.epg_channel_id)) = '')";
const VISIBLE = "((c.enabled IS NULL OR c.enabled NOT IN (0, '0', 'false'))"
  + " AND (COALESCE(c.is_favorite, 0) IN (1, 'true') OR EXISTS (SELECT 1 FROM channel_categories cc"
  + ' JOIN categories cat ON cat.category_id = cc.category_id AND cat.source_id = cc.source_id'
  + " WHERE cc.stream_id = c.stream_id AND (cat.enabled IS NULL OR cat.enabled NOT IN (0, '0', 'false')))))";
const FROM = 'FROM channels c\nLEFT JOIN epg_channel_overrides o ON o.stream_id = c.stream_id';
// The channel columns a run reads, with the override columns a match may
// change; the list crosses the bridge packed by SQLite into one JSON text of
// lists (a whole large source at once), unpacked into rows by ROW_FIELDS.
const ROW_FIELDS = [
  ['stream_id', 'c.stream_id'], ['source_id', 'c.source_id'], ['name', 'c.name'], ['alias', 'c.alias'],
  ['stream_icon', 'c.stream_icon'], ['category_ids', 'c.category_ids'],
  ['match_by_alias', 'COALESCE(o.match_by_alias, 0)'], ['override_stream_icon', 'o.stream_icon'],
  ['override_timeshift_hours', 'o.timeshift_hours'], ['override_logo_background', 'o.logo_background'],
  ['override_logo_padding', 'o.logo_padding'], ['override_epg_source_id', 'o.epg_source_id'],
];
const LIST_COLUMNS = `SELECT ${ROW_FIELDS.map(([name, expression]) => `${expression} AS ${name}`).join(', ')}`;
const PACKED = `SELECT json_group_array(json_array(${ROW_FIELDS.map(([name]) => name).join(', ')})) AS packed FROM (`;

/**
 * The statements over the channels without a TVG-ID: `list` (their rows,
 * packed, sorted by name) and `count`. `visibility` is
 * "visible", "hidden" or "all"; `sourceId` and `categoryIds` narrow a
 * source-scoped run.
 */
export function missingEpgStatements({ scope = 'source', sourceId = null, categoryIds = null, visibility = 'all' } = {}) {
  const conditions = [NO_TVG_ID];
  const params = [];
  const bind = (value) => {
    params.push(value);
    return `$${params.length}`;
  };
  if (visibility === 'visible') conditions.push(VISIBLE);
  else if (visibility === 'hidden') conditions.push(`NOT ${VISIBLE}`);
  if (scope === 'source' && sourceId) conditions.push(`c.source_id = ${bind(String(sourceId))}`);
  if (scope === 'source' && categoryIds?.length) {
    conditions.push(`(${categoryIds.map((id) => `c.category_ids LIKE ${bind(`%"${id}"%`)}`).join(' OR ')})`);
  }
  const where = `WHERE ${conditions.join('\nAND ')}`;
  return {
    list: { sql: `${PACKED}\n${LIST_COLUMNS}\n${FROM}\n${where}\nORDER BY c.name COLLATE NOCASE\n)`, params },
    count: { sql: `SELECT COUNT(*) AS cnt\n${FROM}\n${where}`, params },
  };
}

function parseCategoryIds(text) {
  if (Array.isArray(text)) return text;
  try {
    const list = JSON.parse(text ?? '[]');
    return Array.isArray(list) ? list : [];
  } catch {
    return [];
  }
}

export async function loadMissingEpgChannels(query, options) {
  const { list } = missingEpgStatements(options);
  const [answer] = await query(list.sql, list.params);
  return JSON.parse(answer?.packed ?? '[]').map((values) => {
    const row = Object.fromEntries(ROW_FIELDS.map(([name], i) => [name, values[i]]));
    row.category_ids = parseCategoryIds(row.category_ids);
    return row;
  });
}

export async function countMissingEpgChannels(query, options) {
  const { count } = missingEpgStatements(options);
  const [row] = await query(count.sql, count.params);
  return Number(row?.cnt ?? 0);
}

/**
 * Writes a chosen guide channel as the stream's mapping (keeping its offset,
 * alias flag, logo tile and, without an icon of the candidate, its logo) and
 * copies the guide's programmes in; answers the pin stored. A failed copy is
 * left for the next import to fill.
 */
export async function applyCandidate({ store, streamId, sourceId, candidate, fallbackIcon = null, links = [] }) {
  const stored = await store.getChannelOverride(streamId);
  const pin = resolveFeedPin(candidate.source_id, sourceId, links);
  await store.saveChannelOverride({
    stream_id: streamId,
    epg_channel_id: candidate.id,
    stream_icon: candidate.icon_url || stored?.stream_icon || fallbackIcon || undefined,
    timeshift_hours: stored?.timeshift_hours ?? 0,
    epg_source_id: pin ?? undefined,
    match_by_alias: stored?.match_by_alias ?? undefined,
  });
  await store.applyGuideToChannel(streamId, candidate.id, candidate.source_id).catch(() => {});
  return { pin };
}

/** The Channel-tab fields of a stream put back to what it held before a match. */
export function priorFormFields(prior, channelIcon = '') {
  const hours = prior?.timeshiftHours;
  return {
    tvgId: '',
    loadedTvgId: '',
    pinnedFeed: prior?.feedSourceId ?? null,
    logoUrl: prior?.streamIcon || channelIcon || '',
    logoBackground: prior?.logoBackground || 'auto',
    logoPadding: normalizeLogoPadding(prior?.logoPadding),
    offset: hours === null || hours === undefined ? '0' : String(hours),
    matchByAlias: Boolean(prior?.matchByAlias),
  };
}

const emptyResult = () => ({
  matched: 0, skipped: 0, errors: 0, ambiguous: 0, cleaned: 0, filtered: 0, unmatched: 0, details: [],
});

/** The matches of a run that are not taken back. */
export const activeMatches = (result) => (result?.details ?? [])
  .filter((line) => line.match && !line.match.unmatched).map((line) => line.match);

/** The result with the given streams' matches marked as taken back and the figures moved. */
export function takeBack(result, streamIds) {
  const ids = new Set(streamIds);
  let count = 0;
  const details = result.details.map((line) => {
    if (!line.match || line.match.unmatched || !ids.has(line.match.streamId)) return line;
    count += 1;
    return { ...line, match: { ...line.match, unmatched: true } };
  });
  return { ...result, details, matched: Math.max(0, result.matched - count), unmatched: result.unmatched + count };
}

const LINE_MARKS = { success: '✓', warning: '⚠', error: '✗' };

/** Whether a result line passes the filter pill ("all", "success", "warning", "error", "skipped"). */
export function passesFilter(line, filter) {
  if (filter === 'all') return true;
  if (line.type === filter) return true;
  const mark = LINE_MARKS[filter];
  return Boolean(mark) && String(line.text ?? '').startsWith(mark);
}

const WRITES_PER_FLUSH = 100;
// A 1 ms pause that stays 1 ms: a time-out set from a time-out's own task is
// stretched to 4 ms once they nest, so it is set from a message's task.
const pauseOneMs = () => new Promise((resolve) => {
  if (typeof MessageChannel === 'undefined') {
    setTimeout(resolve, 1);
    return;
  }
  const channel = new MessageChannel();
  channel.port1.onmessage = () => {
    channel.port1.close();
    setTimeout(resolve, 1);
  };
  channel.port2.postMessage(null);
});

/**
 * One automatch run. `options`: channelScope and guideScope ("source" or
 * "all"), sourceId, categoryIds (null for all), enabledOnly, matchSet ("m3u"
 * or "epg"), threshold (percent), clean, stripTags. `shouldStop` is asked
 * after every channel: the run ends there, keeping what it has written (a
 * piece of matches not yet written is dropped). Answers { result, worklist },
 * and `stopped` when it was stopped.
 */
export async function runAutomatch({
  store, query, links = [], t, options, onProgress = () => {}, shouldStop = () => false, pause = pauseOneMs,
}) {
  const {
    channelScope = 'source', guideScope = 'source', sourceId = null, categoryIds = null, enabledOnly = true,
    matchSet = 'm3u', threshold: thresholdPercent = 90, clean = false, stripTags = [],
  } = options;
  const scope = {
    scope: channelScope,
    sourceId: channelScope === 'source' ? sourceId : null,
    categoryIds: channelScope === 'source' ? categoryIds : null,
  };
  const channels = await loadMissingEpgChannels(query, { ...scope, visibility: enabledOnly ? 'visible' : 'all' });
  const hidden = enabledOnly ? await countMissingEpgChannels(query, { ...scope, visibility: 'hidden' }) : 0;
  const result = emptyResult();
  result.filtered = hidden;
  const worklist = [];
  if (channels.length === 0) {
    result.details.push({ type: 'skipped', text: t('epg:automatch.noneMissing') });
    if (hidden > 0) result.details.push({ type: 'skipped', text: t('epg:automatch.hiddenSkipped', { count: hidden }) });
    return { result, worklist };
  }

  const total = channels.length;
  onProgress(0, total);
  const threshold = thresholdPercent / 100;
  const candidates = await store.loadEpgCandidates(guideScope === 'source' && sourceId ? sourceId : undefined, matchSet);
  const index = clean ? buildCandidateIndex(candidates, stripTags) : null;

  // Matches are written a piece at a time: one statement per piece instead of several per channel.
  let pending = [];
  const flush = async () => {
    const piece = pending;
    pending = [];
    if (piece.length === 0) return;
    try {
      await store.applyMatches(piece.map((entry) => entry.write));
    } catch {
      for (const entry of piece) {
        result.details[entry.line] = { type: 'error', text: `${entry.channelName} — ${t('epg:automatch.errorLine')}` };
        result.matched -= 1;
        if (clean) result.cleaned -= 1;
        result.errors += 1;
      }
    }
  };

  for (let i = 0; i < total; i += 1) {
    const row = channels[i];
    const channelName = trimmed(row.alias) || trimmed(row.name) || String(row.stream_id);
    try {
      const matchName = matchNameOf(row.name, row.alias, row.match_by_alias);
      let match = null;
      if (clean) {
        const answer = automatchEpgChannel(matchName, index, threshold, stripTags, row.stream_id);
        if (answer.ambiguous) {
          result.ambiguous += 1;
          worklist.push({
            streamId: row.stream_id, sourceId: row.source_id, channelName, cleanedName: answer.cleanedName,
            totalChoices: answer.totalChoices, choices: answer.choices,
          });
          result.details.push({
            type: 'warning',
            text: `${channelName} — ${t('epg:automatch.ambiguousLine', { name: answer.cleanedName, count: answer.totalChoices })}`,
          });
        } else if (answer.match) match = answer.match;
        else {
          result.skipped += 1;
          result.details.push({
            type: 'skipped',
            text: `${channelName} — ${t('epg:automatch.cleanedNoMatch', { name: answer.cleanedName, threshold: thresholdPercent })}`,
          });
        }
      } else {
        // A channel is never its own guide: its own row is among the playlist names.
        const best = bestScoredCandidate(matchName, candidates.filter((candidate) => candidate.stream_id !== row.stream_id));
        if (best && best.score >= threshold) match = best;
        else {
          result.skipped += 1;
          result.details.push({
            type: 'skipped',
            text: `${channelName} — ${t('epg:automatch.bestBelow', { score: percent(best?.score), threshold: thresholdPercent })}`,
          });
        }
      }
      if (match) {
        const feed = trimmed(match.source_id);
        const pin = feed && feed !== String(row.source_id ?? '') ? resolveFeedPin(feed, row.source_id, links) : null;
        result.matched += 1;
        if (clean) result.cleaned += 1;
        const via = clean ? ` · ${t('epg:automatch.viaCleaned')}` : '';
        result.details.push({
          type: 'success',
          text: `${channelName} → ${match.display_name} (${percent(match.score)}%)${via}`,
          match: {
            streamId: row.stream_id, sourceId: row.source_id, channelName, epgChannelId: match.id,
            prior: snapshotOverride(row), unmatched: false,
          },
        });
        pending.push({
          line: result.details.length - 1,
          channelName,
          write: {
            streamId: row.stream_id, epgChannelId: match.id, streamIcon: match.icon_url || row.stream_icon || null,
            timeshiftHours: 0, feedPin: pin, matchByAlias: truthy(row.match_by_alias), guideFeed: match.source_id,
          },
        });
      }
    } catch {
      result.errors += 1;
      result.details.push({ type: 'error', text: `${channelName} — ${t('epg:automatch.errorLine')}` });
    }
    onProgress(i + 1, total);
    if (i === total - 1) break;
    // Matches not yet written when the editor closes are dropped: their results close with it, so nobody could take them back.
    if (shouldStop()) return { result, worklist, stopped: true };
    if (pending.length >= WRITES_PER_FLUSH) await flush();
    if (i % 3 === 0) await pause();
  }
  await flush();
  return { result, worklist };
}
