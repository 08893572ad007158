// The page's side of the native XMLTV importer: the import commands over a
// list of URL variants, channel mappings and progress texts.

import i18n from '../i18n/index.js';
import { invoke as shellInvoke, listen as shellListen } from '../shell/index.js';
import { buildEpgUrlCandidates } from './epgUrls.js';

// The native importer's progress event (an event name, not a text key).
export const PARSE_PROGRESS_EVENT = `epg:parse_progress`;

const errorText = (error) => (typeof error === 'string' ? error : error?.message ?? String(error));

/** Mappings for the importer: a guide id (or the name) per library channel. */
export function createChannelMappings(channels) {
  return (channels ?? [])
    .filter((channel) => channel.epg_channel_id || channel.name)
    .map((channel) => ({
      epg_channel_id: channel.epg_channel_id || channel.name,
      stream_id: channel.stream_id,
      channel_name: channel.name || '',
    }));
}

const PHASE_KEYS = {
  downloading: 'common:phaseDownloading',
  parsing: 'common:phaseParsingXml',
  inserting: 'common:phaseInsertingDb',
  complete: 'common:phaseComplete',
};

/** One progress line of a guide import, counts grouped for the UI language. */
export function formatProgress(payload, t = i18n.t.bind(i18n)) {
  const phase = payload?.phase;
  const label = PHASE_KEYS[phase] ? t(PHASE_KEYS[phase]) : phase;
  const total = Number(payload?.total_bytes ?? 0);
  const group = (n) => Number(n ?? 0).toLocaleString(i18n.language || undefined);
  let text = `[${label}]`;
  if (total !== 0) text += ` ${Math.round((Number(payload.bytes_downloaded ?? 0) / total) * 100)}%`;
  text += ` ${t('common:epgProgramsParsed', { count: group(payload?.programs_parsed) })}`;
  if (payload?.programs_matched > 0) text += `, ${t('common:epgProgramsMatched', { count: group(payload.programs_matched) })}`;
  if (payload?.programs_inserted > 0) text += `, ${t('common:epgProgramsInserted', { count: group(payload.programs_inserted) })}`;
  if (payload?.estimated_remaining_seconds > 0) {
    text += ` (${t('common:epgRemaining', { mins: Math.ceil(payload.estimated_remaining_seconds / 60) })})`;
  }
  return text;
}

/** The import API over a bridge and an event listener (tests pass their own). */
export function createEpgImportApi({ invoke = shellInvoke, listen = shellListen } = {}) {
  // Runs `attempt(url)` per candidate until one succeeds; forwards this
  // source's progress while each candidate runs.
  async function overCandidates(candidates, sourceId, onProgress, attempt, allFailed) {
    let lastError = null;
    for (const url of candidates) {
      let release = null;
      if (onProgress) {
        try {
          release = await listen(PARSE_PROGRESS_EVENT, (event) => {
            if (sourceId === undefined || event?.payload?.source_id === sourceId) onProgress(event.payload);
          });
        } catch {
          release = null;
        }
      }
      try {
        return await attempt(url);
      } catch (error) {
        lastError = error;
      } finally {
        if (release) await Promise.resolve(release()).catch(() => {});
      }
    }
    throw new Error(lastError ? errorText(lastError) : allFailed);
  }

  const listFor = (epgUrl, candidates) => (candidates?.length > 0 ? candidates : buildEpgUrlCandidates(epgUrl));

  return {
    createChannelMappings,
    formatProgress,

    streamParseEpg(sourceId, sourceName, epgUrl, channelMappings, onProgress, advancedEpgMatching, timeshiftHours,
      clearExisting = true, userAgent, candidates) {
      return overCandidates(listFor(epgUrl, candidates), sourceId, onProgress, async (url) => {
        const result = await invoke('stream_parse_epg', {
          sourceId, sourceName, epgUrl: url, channelMappings,
          advancedEpgMatching: advancedEpgMatching ?? false,
          timeshiftHours: timeshiftHours ?? 0,
          clearExisting,
          userAgent: userAgent || null,
        });
        return { ...result, working_url: url };
      }, 'All EPG URL candidates failed to download');
    },

    streamParseEpgMulti(epgUrl, sources, userAgent, feedRef, unservableFeeds, candidates) {
      const refs = (sources ?? []).map((source) => ({
        sourceId: source.sourceId,
        sourceName: source.sourceName,
        advancedEpgMatching: source.advancedEpgMatching ?? false,
        timeshiftHours: source.timeshiftHours ?? 0,
        clearExisting: source.clearExisting ?? false,
      }));
      return overCandidates(listFor(epgUrl, candidates), undefined, null, async (url) => {
        const results = await invoke('stream_parse_epg_multi', {
          epgUrl: url, sources: refs, userAgent: userAgent || null, feedRef: feedRef ?? null,
          unservableFeeds: unservableFeeds ?? [],
        });
        return (results ?? []).map((result) => ({ ...result, working_url: url }));
      }, 'All EPG URL candidates failed for multi-source EPG parse');
    },

    async parseEpgFile(sourceId, filePath, channelMappings, onProgress, advancedEpgMatching, timeshiftHours,
      clearExisting = true) {
      return overCandidates([filePath], sourceId, onProgress, (path) => invoke('parse_epg_file', {
        sourceId, filePath: path, channelMappings,
        advancedEpgMatching: advancedEpgMatching ?? false,
        timeshiftHours: timeshiftHours ?? 0,
        clearExisting,
      }), 'EPG file import failed');
    },

    bulkLoadStart: () => invoke('epg_bulk_load_start'),
    bulkLoadFinish: () => invoke('epg_bulk_load_finish'),
    timingRunEnd: ({ alignmentMaxMs, sourcesOk, sourcesFailed } = {}) => invoke('epg_timing_run_end', {
      alignmentMaxMs: alignmentMaxMs ?? null,
      sourcesOk: sourcesOk ?? null,
      sourcesFailed: sourcesFailed ?? null,
    }),
  };
}

export const epgImportApi = createEpgImportApi();
