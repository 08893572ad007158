// The texts of a channel's quality badge, from its metadata row and the badge settings.
import { normalizeQualityLabel } from './channelMetadata.js';

const PLACE_SUFFIX = { overlay: 'Overlay', search: 'Search', failover: 'Failover', sports: 'Sports' };

/** 4000 -> "4M", 4560 -> "4.6M", 800 -> "800K"; nothing for 0 or less. */
export function formatBitrate(kbps) {
  const value = Number(kbps);
  if (!Number.isFinite(value) || value <= 0) return null;
  if (value >= 1000) return `${(value / 1000).toFixed(1).replace(/\.0$/, '')}M`;
  return `${Math.round(value)}K`;
}

export function soundText(audioChannels) {
  if (typeof audioChannels !== 'string' || audioChannels.trim() === '') return null;
  const text = audioChannels.trim().toUpperCase();
  if (text === 'STEREO' || text === '2.0') return 'Stereo';
  if (text === 'MONO' || text === '1.0') return 'Mono';
  const number = /^\d+(?:\.\d+)?/.exec(text.replace(/\(.*?\)/g, '').replace(/CH$/, '').trim());
  return number ? number[0] : null;
}

/**
 * {quality, fps, sound, videoBitrate, audioBitrate} texts (null when hidden
 * or unknown). `options` override the settings: resolution, fps, sound,
 * bitrate, videoBitrate, audioBitrate.
 */
export function badgeTexts(row, settings, place = 'epg', options = {}) {
  if (!row) return null;
  const suffix = PLACE_SUFFIX[place] ?? '';
  const pick = (override, key, fallback) => (typeof override === 'boolean' ? override : (settings[key] ?? fallback));
  let quality = normalizeQualityLabel(row.quality_label) || null;
  if (quality && pick(undefined, 'epgMetadataBadgeFhdLabels', false)) {
    if (quality === '1080p') quality = 'FHD';
    else if (quality === '720p') quality = 'HD';
  }
  const fps = Number(row.fps) > 0 ? `${Math.round(Number(row.fps))}${settings.epgMetadataBadgeFpsSuffix === false ? '' : 'fps'}` : null;
  const video = formatBitrate(row.video_bitrate_kbps ?? row.bitrate_kbps);
  const audio = formatBitrate(row.audio_bitrate_kbps);
  return {
    quality: pick(options.resolution, 'epgMetadataBadgeResolution', true) ? quality : null,
    fps: pick(options.fps, 'epgMetadataBadgeFps', true) ? fps : null,
    sound: pick(options.sound, 'epgMetadataBadgeSound', true) ? soundText(row.audio_channels) : null,
    videoBitrate: pick(options.videoBitrate ?? options.bitrate, `epgMetadataBadgeBitrate${suffix}`, false) && video ? `V: ${video}` : null,
    audioBitrate: pick(options.audioBitrate, `epgMetadataBadgeAudioBitrate${suffix}`, false) && audio ? `A: ${audio}` : null,
  };
}
