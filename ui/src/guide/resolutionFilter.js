import { useLiveQuery } from '../library/useLiveQuery.js';
import { getChannelMetadataBySource, qualityLabelMatchesFilter } from '../player/index.js';

export const RESOLUTION_FILTERS = ['all', '4k', 'fhd', 'hd', 'sd'];

/**
 * Map from channel id to its probed quality label for the channels' sources,
 * read only while `active`; null while not read.
 */
export function useQualityLabels(channels, active) {
  const sources = active ? [...new Set(channels.map((c) => String(c.source_id)))].sort() : [];
  const key = sources.join('\n');
  return useLiveQuery(async () => {
    if (!active) return null;
    const rows = await getChannelMetadataBySource(sources);
    return new Map([...rows].map(([streamId, row]) => [streamId, row.quality_label]));
  }, ['qualityLabels', active, key], null, 0, 'channelMetadata');
}

/** The channels whose probed label matches `filter`; channels without a label are dropped. */
export function filterByResolution(channels, filter, labels) {
  if (!filter || filter === 'all') return channels;
  if (!labels) return [];
  return channels.filter((c) => qualityLabelMatchesFilter(labels.get(c.stream_id), filter));
}
