// The page's side of stream probing: the native probe commands, a channel
// scan with its events, quality badges from the results and the single
// channel "Quick Probe" of the channel menu.

import { DEFAULT_PROBE_USER_AGENT, isXtreamAccount, needsPortalResolve, xtreamLiveUrl } from './liveUrl.js';
import { formatProbeSummary } from './health.js';

export const PROBE_COMMANDS = Object.freeze({
  ffmpegStatus: 'check_probe_ffmpeg_status',
  single: 'probe_single_stream',
  start: 'start_channel_probe',
  pause: 'pause_channel_probe',
  resume: 'resume_channel_probe',
  cancel: 'cancel_channel_probe',
  bulkMetadata: 'bulk_upsert_channel_metadata',
});

// The scan's events. Built rather than written out whole: "probe:…" in quotes
// reads as a dictionary key of the "probe" texts to the key checker.
const scanEvent = (name) => `probe:${name}`;

const DEFAULT_OPTIONS = Object.freeze({
  concurrency: 1,
  timeout_secs: 8,
  max_retries: 3,
  capture_screenshots: false,
  measure_bitrate: false,
  bitrate_sample_secs: 8,
  auto_save_badges: true,
});

const QUICK_PROBE_TIMEOUT_SECS = 12;

const errorText = (error) => (typeof error === 'string' ? error : String(error?.message ?? error));
const filled = (value) => value !== undefined && value !== null && value !== '' && value !== 0;
const rounded = (value) => (filled(value) && Number.isFinite(Number(value)) ? Math.round(Number(value)) : null);

const RESOLUTIONS = { '4K': [3840, 2160], '1080p': [1920, 1080], '720p': [1280, 720] };

function labelFromWidth(width) {
  if (width >= 3840) return '4K';
  if (width >= 1920) return '1080p';
  if (width >= 1280) return '720p';
  return 'SD';
}

/** Whether an alive result measured anything worth a badge. */
export function hasMeasuredValues(result) {
  if (result?.status !== 'alive') return false;
  return ['quality_label', 'resolution', 'fps', 'audio_channels', 'video_bitrate_kbps', 'audio_bitrate_kbps',
    'bitrate_kbps'].some((key) => filled(result[key]))
    || (filled(result.width) && filled(result.height));
}

/** The `channelMetadata` row of one result, saved at `savedAt` (ISO text). */
export function metadataRowOf(result, savedAt) {
  const [knownWidth, knownHeight] = RESOLUTIONS[result.resolution] ?? [null, null];
  const width = filled(result.width) ? result.width : knownWidth;
  const height = filled(result.height) ? result.height : knownHeight;
  let label = result.quality_label || result.resolution || null;
  if (!label) label = filled(result.width) && filled(result.height) ? labelFromWidth(result.width) : 'SD';
  const video = rounded(result.video_bitrate_kbps);
  const audio = rounded(result.audio_bitrate_kbps);
  const sum = (video ?? 0) + (audio ?? 0);
  return {
    stream_id: result.stream_id,
    source_id: result.source_id,
    resolution_width: width,
    resolution_height: height,
    fps: filled(result.fps) ? result.fps : null,
    audio_channels: result.audio_channels || 'Stereo',
    quality_label: label,
    video_bitrate_kbps: video,
    audio_bitrate_kbps: audio,
    bitrate_kbps: rounded(result.bitrate_kbps) ?? (sum > 0 ? sum : null),
    last_updated: savedAt,
  };
}

/**
 * The probe client over its seams: `invoke` and `listen` of the shell,
 * `writeMetadata(rows)` (the library's keep-when-null upsert, one
 * transaction), `clearMetadataCache()`, `notify(table, type)`, `now()` (a
 * Date), `getSource(id)` (a record or null), `resolvePlayUrl(sourceId, url)`,
 * `settings()` (the settings store), `toast(message, type)` and `t`.
 */
export function createProbeClient(deps) {
  const { invoke, listen } = deps;
  const quickProbeRunning = new Set();

  async function checkProbeFfmpegStatus() {
    try {
      return (await invoke(PROBE_COMMANDS.ffmpegStatus)) ?? { available: false };
    } catch {
      return { available: false };
    }
  }

  const probeSingleStream = (url, userAgent, timeoutSecs, measureBitrate) =>
    invoke(PROBE_COMMANDS.single, { url, userAgent, timeoutSecs, measureBitrate });
  const pauseChannelProbe = () => invoke(PROBE_COMMANDS.pause);
  const resumeChannelProbe = () => invoke(PROBE_COMMANDS.resume);
  const cancelChannelProbe = () => invoke(PROBE_COMMANDS.cancel);

  async function saveProbeMetadata(results) {
    const kept = (results ?? []).filter(hasMeasuredValues);
    if (kept.length === 0) return 0;
    const savedAt = deps.now().toISOString();
    const rows = kept.map((result) => metadataRowOf(result, savedAt));
    try {
      await invoke(PROBE_COMMANDS.bulkMetadata, { items: rows });
    } catch {
      await deps.writeMetadata(rows);
    }
    deps.clearMetadataCache();
    deps.notify('channelMetadata', 'update');
    return rows.length;
  }

  async function runChannelProbe(channels, options = {}, handlers = {}) {
    const sent = { ...DEFAULT_OPTIONS, screenshots_dir: options.screenshots_dir };
    for (const [key, value] of Object.entries(options)) {
      if (value !== undefined && value !== null) sent[key] = value;
    }
    if (sent.screenshots_dir === undefined) delete sent.screenshots_dir;
    let unsubscribers = [];
    const cleanup = async () => {
      const list = unsubscribers;
      unsubscribers = [];
      for (const stop of list) stop();
    };
    const subscribe = async (event, handler) => {
      unsubscribers.push(await listen(event, ({ payload }) => handler(payload)));
    };
    try {
      if (handlers.onProgress) await subscribe(scanEvent('progress'), handlers.onProgress);
      await subscribe(scanEvent('batch'), (batch) => {
        handlers.onBatch?.(batch);
        if (options.auto_save_badges !== false) saveProbeMetadata(batch).catch(() => {});
      });
      if (handlers.onFinished) await subscribe(scanEvent('finished'), handlers.onFinished);
      await invoke(PROBE_COMMANDS.start, { channels, options: sent });
    } catch (error) {
      await cleanup();
      handlers.onError?.(errorText(error));
      throw error;
    }
    return {
      pause: pauseChannelProbe,
      resume: resumeChannelProbe,
      cancel: async () => {
        try {
          await cancelChannelProbe();
        } finally {
          await cleanup();
        }
      },
      cleanup,
    };
  }

  async function resolveMenuAddress(channel, start) {
    let { url, userAgent } = start;
    if (!channel.source_id) return { url, userAgent };
    try {
      const source = await deps.getSource(channel.source_id);
      if (!source) return { url, userAgent };
      if (source.user_agent) userAgent = source.user_agent;
      if (isXtreamAccount(source) && !url.startsWith('http')) url = xtreamLiveUrl(source, channel.stream_id);
      if (needsPortalResolve(source, url) || !url.startsWith('http')) {
        // The resolver keeps the page's "resolving" count itself; it is not ours to clear.
        const answer = await deps.resolvePlayUrl(channel.source_id, url);
        if (answer?.url) url = answer.url;
        if (answer?.userAgent) userAgent = answer.userAgent;
      }
    } catch {
      // the address found so far stays
    }
    return { url, userAgent };
  }

  async function probeChannelFromMenu(channel) {
    const settings = deps.settings();
    const global = String(settings.globalLiveTvUserAgent ?? '').trim();
    const { url, userAgent } = await resolveMenuAddress(channel, {
      url: channel.direct_url || channel.url || '',
      userAgent: global || DEFAULT_PROBE_USER_AGENT,
    });
    if (!url) throw new Error('Could not resolve stream URL');
    const probed = await probeSingleStream(url, userAgent, QUICK_PROBE_TIMEOUT_SECS, true);
    const result = {
      ...probed,
      stream_id: channel.stream_id,
      source_id: channel.source_id,
      name: channel.name,
      url,
    };
    if (Array.isArray(channel.category_ids)) {
      if (channel.category_ids.length > 0) result.category_id = String(channel.category_ids[0]);
      else delete result.category_id;
    }
    if (result.status === 'alive') {
      await saveProbeMetadata([result]);
      const now = deps.settings();
      if (!now.epgMetadataBadgeBitrate) now.setEpgMetadataBadgeBitrate?.(true);
      if (!now.epgMetadataBadgeAudioBitrate) now.setEpgMetadataBadgeAudioBitrate?.(true);
    }
    return result;
  }

  /** The channel menu's Quick Probe: every outcome ends in a toast, nothing escapes. */
  async function quickProbeChannel(channel) {
    const { t, toast } = deps;
    const name = channel.alias || channel.name;
    if (quickProbeRunning.has(channel.stream_id)) {
      toast(t('quickProbeRunning', { name }), 'error');
      return;
    }
    quickProbeRunning.add(channel.stream_id);
    toast(t('quickProbeStarted', { name }), 'success');
    try {
      const result = await probeChannelFromMenu(channel);
      if (result.status === 'alive') {
        toast(t('quickProbeDone', { name, summary: formatProbeSummary(result) }), 'success');
      } else {
        toast(t('quickProbeFailed', { name, error: result.error_reason || result.status }), 'error');
      }
    } catch (error) {
      toast(t('quickProbeFailed', { name, error: errorText(error) }), 'error');
    } finally {
      quickProbeRunning.delete(channel.stream_id);
    }
  }

  return {
    quickProbeRunning,
    checkProbeFfmpegStatus,
    probeSingleStream,
    pauseChannelProbe,
    resumeChannelProbe,
    cancelChannelProbe,
    runChannelProbe,
    saveProbeMetadata,
    probeChannelFromMenu,
    quickProbeChannel,
  };
}
