import { useEffect, useMemo, useRef, useState } from 'react';
import { readSources, useDataVersion } from '../epg/index.js';
import { useLiveQuery } from '../library/useLiveQuery.js';
import { syncStalkerShortEpg } from '../sync/index.js';

export const SHORT_GUIDE_DELAY_MS = 300;
export const SHORT_GUIDE_MARGIN = 5;
export const STATUS_CLEAR_MS = 1_000;

export const takesShortGuide = (source) => source?.type === 'stalker' && Boolean(String(source.mac ?? '').trim())
  && !source.disable_short_epg;

/** The Stalker sources that take per-channel short guides, by id. */
export function useShortGuideSources() {
  const { version } = useDataVersion();
  const sources = useLiveQuery(() => readSources(), ['shortGuideSources', version], null, 0, 'sourcesMeta');
  return useMemo(() => new Map((sources ?? []).filter(takesShortGuide).map((s) => [String(s.id), s])), [sources]);
}

/** The rows around the visible range grouped by short-guide source: [[source, channels], ...]. */
export function shortGuideBatches(channels, range, sources) {
  const rows = channels.slice(Math.max(0, range.startIndex - SHORT_GUIDE_MARGIN), range.endIndex + SHORT_GUIDE_MARGIN);
  const bySource = new Map();
  for (const channel of rows) {
    const source = sources.get(String(channel.source_id));
    if (!source) continue;
    if (!bySource.has(source)) bySource.set(source, []);
    bySource.get(source).push(channel);
  }
  return [...bySource];
}

/**
 * Fetches the short guides of the Stalker channels around the visible rows
 * 300 ms after the range settles; answers the progress ({ completed, total })
 * while calls run, else null. A newer range drops the older calls' progress.
 */
export function useStalkerShortGuide({ active, channels, range, categoryId, sources, sync = syncStalkerShortEpg }) {
  const [status, setStatus] = useState(null);
  const generation = useRef(0);
  const wanted = active && sources.size > 0 && channels.some((c) => sources.has(String(c.source_id)));
  useEffect(() => {
    const run = ++generation.current;
    setStatus(null);
    if (!wanted) return undefined;
    let clear = null;
    const timer = setTimeout(async () => {
      const batches = shortGuideBatches(channels, range, sources);
      if (batches.length === 0) return;
      const progress = new Map();
      const report = () => {
        if (run !== generation.current) return;
        let completed = 0;
        let total = 0;
        for (const entry of progress.values()) {
          completed += entry.completed;
          total += entry.total;
        }
        setStatus(total > 0 ? { completed, total } : null);
      };
      await Promise.all(batches.map(([source, list]) => Promise.resolve()
        .then(() => sync(source, list, categoryId, (completed, total) => {
          progress.set(source, { completed, total });
          report();
        }))
        .catch(() => {})));
      if (run !== generation.current) return;
      clear = setTimeout(() => { if (run === generation.current) setStatus(null); }, STATUS_CLEAR_MS);
    }, SHORT_GUIDE_DELAY_MS);
    return () => {
      clearTimeout(timer);
      clearTimeout(clear);
    };
  }, [wanted, channels, range.startIndex, range.endIndex, sources, categoryId, sync]); // eslint-disable-line react-hooks/exhaustive-deps
  return status;
}
