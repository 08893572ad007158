// What a live channel's stream looks and sounds like, measured from the
// player while it plays and kept per channel in the library.
import { db, dbEvents } from '../library/index.js';

export const CAPTURE_ATTEMPTS = 10;
export const FIRST_WAIT_MS = 1500;

const unwrap = (value) => (value && typeof value === 'object' && !Array.isArray(value) && 'data' in value ? value.data : value);
const numberOr = (value, fallback) => {
  const number = typeof value === 'string' && value.trim() !== '' ? Number(value) : value;
  return typeof number === 'number' && Number.isFinite(number) ? number : fallback;
};

export function getQualityLabel(width, height) {
  if (width >= 3840 || height >= 2160) return '4K';
  if (width >= 1920 || height >= 1080) return '1080p';
  if (width >= 1280 || height >= 720) return '720p';
  return 'SD';
}

const LABELS = new Map([
  ['4K', '4K'], ['UHD', '4K'],
  ['FHD', '1080p'], ['1080P', '1080p'], ['1080', '1080p'], ['1920X1080', '1080p'],
  ['HD', '720p'], ['720P', '720p'], ['720', '720p'], ['1280X720', '720p'],
  ['SD', 'SD'],
]);

export function normalizeQualityLabel(label) {
  if (typeof label !== 'string') return label ?? null;
  const trimmed = label.trim();
  return LABELS.get(trimmed.toUpperCase()) ?? trimmed;
}

const FILTERS = { '4k': '4K', fhd: '1080p', hd: '720p', sd: 'SD' };

export function qualityLabelMatchesFilter(label, filter) {
  const wanted = FILTERS[String(filter ?? '').toLowerCase()];
  return Boolean(wanted) && normalizeQualityLabel(label) === wanted;
}

export function formatAudioChannels(count) {
  if (count >= 6) return '5.1';
  if (count === 2) return 'Stereo';
  if (count === 1) return 'Mono';
  return `${count}CH`;
}

// The channel count of the player's "audio-params"; the layout text it may
// carry instead is not a count, so the numeric member serves then.
function channelCount(params) {
  if (!params || typeof params !== 'object') return 2;
  return numberOr(params.channels, null) ?? numberOr(params['channel-count'], null) ?? 2;
}

/**
 * The metadata store over the library table `table`, measuring with `bridge`.
 * `wait(ms)` is the pause between capture attempts.
 */
export function createChannelMetadata({
  table = db.channelMetadata, query = (sql, values) => db.query(sql, values), bridge = () => globalThis.window?.mpv,
  events = dbEvents, wait = (ms) => new Promise((resolve) => { setTimeout(resolve, ms); }), now = () => new Date(),
} = {}) {
  const byStream = new Map();
  const bySource = new Map();
  events.subscribe('channelMetadata', () => {
    byStream.clear();
    bySource.clear();
  });

  async function captureVideoMetadata() {
    try {
      const player = bridge();
      const [width, height, fps, audio] = await Promise.all(
        ['width', 'height', 'estimated-vf-fps', 'audio-params'].map(async (name) => unwrap(await player.getProperty(name))),
      );
      return {
        width: numberOr(width, 0), height: numberOr(height, 0), fps: numberOr(fps, 0), audioChannels: channelCount(audio),
      };
    } catch {
      return null;
    }
  }

  async function getChannelMetadata(streamId, force = false) {
    if (!force && byStream.has(streamId)) return byStream.get(streamId);
    try {
      const row = await table.get(streamId);
      if (row) byStream.set(streamId, row);
      return row ?? null;
    } catch {
      return null;
    }
  }

  async function getChannelMetadataBySource(sourceIds) {
    const ids = [...new Set(sourceIds ?? [])];
    const missing = ids.filter((id) => !bySource.has(id));
    await Promise.all(missing.map(async (sourceId) => {
      try {
        const rows = await query('SELECT * FROM channelMetadata WHERE source_id = ?', [sourceId]);
        bySource.set(sourceId, new Map(rows.map((row) => [row.stream_id, row])));
      } catch {
        // that source shows no badges this time
      }
    }));
    const all = new Map();
    for (const id of ids) for (const [streamId, row] of bySource.get(id) ?? []) all.set(streamId, row);
    return all;
  }

  async function saveChannelMetadata(streamId, sourceId, measured) {
    const stored = await table.get(streamId).catch(() => null);
    const row = {
      stream_id: streamId,
      source_id: sourceId,
      resolution_width: measured.width,
      resolution_height: measured.height,
      fps: measured.fps,
      audio_channels: formatAudioChannels(measured.audioChannels),
      quality_label: getQualityLabel(measured.width, measured.height),
      video_bitrate_kbps: stored?.video_bitrate_kbps ?? null,
      audio_bitrate_kbps: stored?.audio_bitrate_kbps ?? null,
      bitrate_kbps: stored?.bitrate_kbps ?? null,
      last_updated: now().toISOString(),
    };
    await table.put(row);
    byStream.set(streamId, row);
    return row;
  }

  /**
   * Measures until the player shows a picture, then saves. `isCurrent()`
   * says whether the stream still plays: once another one does, the capture
   * ends, since it would measure that one.
   */
  async function captureAndSaveMetadata(streamId, sourceId, { isCurrent = () => true } = {}) {
    for (let attempt = 0; attempt < CAPTURE_ATTEMPTS; attempt += 1) {
      await wait(attempt === 0 ? FIRST_WAIT_MS : 1000 * 1.5 ** attempt);
      if (!isCurrent()) return null;
      const measured = await captureVideoMetadata();
      if (!isCurrent()) return null;
      if (measured && measured.width > 0) return saveChannelMetadata(streamId, sourceId, measured);
    }
    return null;
  }

  function clearMetadataCache(streamId) {
    if (streamId === undefined) byStream.clear();
    else byStream.delete(streamId);
  }

  return {
    captureVideoMetadata, captureAndSaveMetadata, saveChannelMetadata, getChannelMetadata, getChannelMetadataBySource,
    clearMetadataCache,
  };
}

const library = createChannelMetadata();
export const {
  captureVideoMetadata, captureAndSaveMetadata, saveChannelMetadata, getChannelMetadata, getChannelMetadataBySource,
  clearMetadataCache,
} = library;
