// Technical media information of a movie or episode: what the provider's
// info block says, filled in from the title's words and, for the size, from
// the stream's own answer headers.
import { resolvePlayUrl } from '../../sources/index.js';
import { shellFetch } from '../../platform/shellFetch.js';

const PROBE_TIMEOUT_MS = 6000;

const VIDEO_CODECS = {
  hevc: 'HEVC', h265: 'HEVC', x265: 'HEVC',
  h264: 'H.264', avc: 'H.264', x264: 'H.264', avc1: 'H.264',
  av1: 'AV1', av01: 'AV1',
  mpeg4: 'MPEG-4', mp4v: 'MPEG-4', xvid: 'MPEG-4', divx: 'MPEG-4',
  vp9: 'VP9', vp8: 'VP8', vc1: 'VC-1', mpeg2video: 'MPEG-2', mpeg2: 'MPEG-2',
};
const AUDIO_CODECS = {
  eac3: 'E-AC-3', ec3: 'E-AC-3', ac3: 'AC-3', dts: 'DTS', dtshd: 'DTS-HD', dtshdma: 'DTS-HD', truehd: 'TrueHD',
  aac: 'AAC', mp4a: 'AAC', mp3: 'MP3', flac: 'FLAC', opus: 'Opus', vorbis: 'Vorbis',
};
const CHANNELS = { 6: '5.1', 8: '7.1', 2: 'Stereo', 1: 'Mono' };
const LAYOUTS = [[/5\.1|6ch/, '5.1'], [/7\.1|8ch/, '7.1'], [/stereo|2ch/, 'Stereo'], [/mono|1ch/, 'Mono']];
const TITLE_QUALITY = [
  [/\b(4k|uhd|2160p)\b/i, '4K'], [/\b(1080p|fhd|1920x1080)\b/i, '1080p'],
  [/\b(720p|hd|1280x720)\b/i, '720p'], [/\b(sd|480p|576p)\b/i, 'SD'],
];
const TITLE_CODEC = [
  [/\b(h[. ]?265|x265|hevc)\b/i, 'HEVC'], [/\b(h[. ]?264|x264|avc)\b/i, 'H.264'],
  [/\bav1\b/i, 'AV1'], [/\b(mpeg[- ]?4|xvid|divx)\b/i, 'MPEG-4'],
];

function parsed(value) {
  if (value && typeof value === 'object') return value;
  if (typeof value !== 'string' || value.trim() === '' || value.startsWith('[object')) return null;
  try {
    const out = JSON.parse(value);
    return out && typeof out === 'object' ? out : null;
  } catch {
    return null;
  }
}

const block = (value) => {
  const out = parsed(value);
  return Array.isArray(out) ? (parsed(out[0]) ?? null) : out;
};
const codecKey = (name) => String(name ?? '').toLowerCase().replace(/[^a-z0-9]/g, '');
const codecName = (name, table) => {
  const key = codecKey(name);
  return key ? (table[key] ?? String(name).toUpperCase()) : '';
};
const positive = (value) => {
  const n = Number.parseInt(String(value ?? ''), 10);
  return Number.isFinite(n) && n > 0 ? n : 0;
};

export function qualityLabel(width, height) {
  if (width >= 3840 || height >= 2160) return '4K';
  if (width >= 1920 || height >= 1080) return '1080p';
  if (width >= 1280 || height >= 720) return '720p';
  return 'SD';
}

function channelsText(audio) {
  const byCount = CHANNELS[positive(audio.channels)];
  if (byCount) return byCount;
  const layout = String(audio.channel_layout ?? '').toLowerCase();
  return LAYOUTS.find(([pattern]) => pattern.test(layout))?.[1] ?? '';
}

function containerOf(extension, address) {
  const given = String(extension ?? '').trim().replace(/^\./, '');
  if (given) return given.toUpperCase();
  const path = String(address ?? '').split(/[?#]/)[0];
  return /\.([a-z0-9]{2,4})$/i.exec(path)?.[1].toUpperCase() ?? '';
}

/** The size text of a byte count: GB with two decimals, whole MB or KB. */
export function formatFileSize(bytes) {
  if (!(bytes > 0)) return '';
  if (bytes >= 1024 ** 3) return `${(bytes / 1024 ** 3).toFixed(2)} GB`;
  if (bytes >= 1024 ** 2) return `${Math.round(bytes / 1024 ** 2)} MB`;
  return `${Math.round(bytes / 1024)} KB`;
}

/** The bit-rate text: values above 100,000 are bits per second, the rest kbps. */
export function formatBitrate(value) {
  let kbps = Number(value);
  if (!(kbps > 0)) return '';
  if (kbps > 100000) kbps /= 1000;
  if (kbps >= 1000) return `${(kbps / 1000).toFixed(1).replace(/\.0$/, '')} Mbps`;
  return `${Math.round(kbps)} kbps`;
}

/** `MediaInfo` from a provider's info (object or JSON text), container, size, address and title. */
export function mediaInfoFromProvider(info, container, size, address, title) {
  const top = parsed(info) ?? {};
  const video = block(top.video) ?? {};
  const audio = block(top.audio) ?? {};
  const width = positive(video.width);
  const height = positive(video.height);
  const sized = width > 0 && height > 0;
  const fileSizeBytes = [size, top.size, top.filesize, top.file_size].map(positive).find((n) => n > 0) ?? 0;
  const words = String(title ?? '');
  const bitrate = positive(video.bit_rate) || positive(top.bitrate);
  const out = {
    width: sized ? width : 0,
    height: sized ? height : 0,
    resolution: sized ? `${width}×${height}` : '',
    qualityLabel: sized ? qualityLabel(width, height) : (TITLE_QUALITY.find(([p]) => p.test(words))?.[1] ?? ''),
    videoCodec: codecName(video.codec_name, VIDEO_CODECS) || (TITLE_CODEC.find(([p]) => p.test(words))?.[1] ?? ''),
    videoBitrate: formatBitrate(bitrate),
    audioCodec: codecName(audio.codec_name, AUDIO_CODECS),
    audioChannels: channelsText(audio),
    container: containerOf(container, address),
    fileSizeBytes,
    fileSize: formatFileSize(fileSizeBytes),
  };
  return out;
}

/** Whether a `MediaInfo` holds anything worth showing. */
export const hasMediaInfo = (info) => Boolean(info && (info.qualityLabel || info.videoCodec || info.videoBitrate
  || info.audioCodec || info.audioChannels || info.container || info.fileSize));

async function timed(fetch, url, options, timeoutMs, clock) {
  const controller = new AbortController();
  const timer = clock.setTimeout(() => controller.abort(), timeoutMs);
  try {
    return await fetch(url, { ...options, signal: controller.signal, timeout: timeoutMs });
  } finally {
    clock.clearTimeout(timer);
  }
}

/**
 * The size in bytes of the file behind a stored address, or 0: HEAD's
 * content-length, else a one-byte ranged GET's content-range total (or a
 * 200's content-length). Each request gives up after `timeoutMs`; a time-out
 * ends the probe. `deps` lets tests put in their own fetch, resolver and clock.
 */
export async function probeRemoteFileSize(sourceId, address, timeoutMs = PROBE_TIMEOUT_MS, deps = {}) {
  const { fetch = shellFetch, resolve = resolvePlayUrl, clock = globalThis } = deps;
  const resolved = await resolve(sourceId, address);
  const url = resolved?.url ?? address;
  const headers = resolved?.userAgent ? { 'User-Agent': resolved.userAgent } : {};
  let timedOut = false;
  const attempt = async (options) => {
    try {
      return await timed(fetch, url, { headers, maxBodyBytes: 1024 * 1024, ...options }, timeoutMs, clock);
    } catch (error) {
      if (error?.name === 'AbortError' || /time/i.test(String(error?.message))) timedOut = true;
      return null;
    }
  };
  const head = await attempt({ method: 'HEAD' });
  const headLength = head?.ok ? positive(head.headers.get('content-length')) : 0;
  if (headLength) return headLength;
  if (timedOut) return 0;
  // The ranged GET streams, so its body is never read: the head is all it needs.
  const ranged = await attempt({ method: 'GET', headers: { ...headers, Range: 'bytes=0-0' }, stream: true });
  if (!ranged) return 0;
  ranged.body?.cancel?.().catch?.(() => {});
  const total = positive(/\/(\d+)/.exec(ranged.headers.get('content-range') ?? '')?.[1]);
  if (total) return total;
  return ranged.status === 200 ? positive(ranged.headers.get('content-length')) : 0;
}
