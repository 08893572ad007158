// The reports a probe run exports: a CSV table, a JSON dump and an M3U
// playlist of the channels that answered.

import { csvCell, csvLines } from '../../text/csv.js';
import { m3uEntry, m3uHeader } from '../../text/m3u.js';
import { computeProbeHealth } from '../health.js';

const CSV_HEADER = [
  'Name', 'Status', 'Resolution', 'FPS', 'Video Codec', 'Video Bitrate (kbps)', 'Audio Codec', 'Audio Layout',
  'Audio Bitrate (kbps)', 'Total Bitrate (kbps)', 'Latency (ms)', 'Error', 'URL',
];

/** "channel_health_report_YYYY-MM-DD" of the UTC day of `now`. */
export const reportBaseName = (now) => `channel_health_report_${now.toISOString().slice(0, 10)}`;

const totalBitrate = (result) => {
  if (result.bitrate_kbps) return result.bitrate_kbps;
  const sum = (result.video_bitrate_kbps ?? 0) + (result.audio_bitrate_kbps ?? 0);
  return sum !== 0 ? sum : null;
};

export function buildCsvReport(results) {
  const quoted = { quote: true };
  const lines = results.map((result) => [
    csvCell(result.name ?? '', quoted),
    csvCell(result.status),
    csvCell(result.quality_label || result.resolution || null),
    csvCell(result.fps),
    csvCell(result.video_codec),
    csvCell(result.video_bitrate_kbps),
    csvCell(result.audio_codec),
    csvCell(result.audio_channels),
    csvCell(result.audio_bitrate_kbps),
    csvCell(totalBitrate(result)),
    csvCell(result.latency_ms),
    csvCell(result.error_reason ?? '', quoted),
    csvCell(result.url ?? '', quoted),
  ]);
  return csvLines([CSV_HEADER.map((name) => csvCell(name)), ...lines]);
}

export function buildJsonReport(results, summary) {
  return JSON.stringify({ summary: summary ?? null, health: computeProbeHealth(results), channels: results }, null, 2);
}

/** The guide address of the one picked source: its own, else an Xtream account's xmltv.php. */
export function guideUrlOf(source) {
  if (!source) return null;
  if (source.epg_url) return source.epg_url;
  if (source.type === 'xtream' && source.url && source.username && source.password) {
    const base = String(source.url).replace(/\/$/, '');
    return `${base}/xmltv.php?username=${encodeURIComponent(source.username)}&password=${encodeURIComponent(source.password)}`;
  }
  return null;
}

const present = (value) => value !== undefined && value !== null && value !== '';

/**
 * The playlist of the alive results, or null when none is alive.
 * `channelsById` the library records of the results, `categoriesById` the
 * loaded categories, `sourcesById` the sources, `guideSource` the one picked
 * source (null when not exactly one).
 */
export function buildM3uReport(results, { channelsById, categoriesById, sourcesById, guideSource = null }) {
  const alive = results.filter((result) => result.status === 'alive');
  if (alive.length === 0) return null;
  const guide = guideUrlOf(guideSource);
  const lines = [m3uHeader(guide ? [['x-tvg-url', guide], ['url-tvg', guide]] : [])];
  for (const result of alive) {
    const channel = channelsById.get(result.stream_id) ?? {};
    const displayName = channel.alias || channel.name || result.name || '';
    const firstCategory = categoriesById.get(String(channel.category_ids?.[0]));
    const catchupDays = present(channel.catchup_days) ? channel.catchup_days
      : (present(channel.tv_archive_duration) ? Math.round(channel.tv_archive_duration / 24) : null);
    lines.push(...m3uEntry({
      attributes: [
        ['tvg-id', channel.epg_channel_id || channel.xmltv_id],
        ['tvg-name', (displayName || 'Unnamed Channel').replace(/,/g, '')],
        ['tvg-logo', channel.stream_icon],
        ['tvg-chno', channel.channel_num ?? null],
        ['group-title', result.category_name || firstCategory?.category_name || channel.source_category_display],
        ['catchup', channel.catchup_type || (channel.tv_archive ? 'default' : null)],
        ['catchup-days', catchupDays],
        ['catchup-source', channel.catchup_source],
      ],
      title: displayName,
      userAgent: sourcesById.get(channel.source_id ?? result.source_id)?.user_agent ?? null,
      url: result.url || channel.direct_url || '',
    }));
  }
  return { text: lines.join('\n'), count: alive.length };
}
