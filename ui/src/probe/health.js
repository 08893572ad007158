// The page's view of a set of probe results: a 0-10 score and a one-line
// description of one result.

const STATUS_LABELS = [[8.5, 'Excellent'], [7, 'Good'], [5, 'Fair'], [3, 'Poor']];
const NO_LATENCY_MS = 1200;

const clamp = (value) => Math.min(10, Math.max(0, value));
const isNumber = (value) => typeof value === 'number' && Number.isFinite(value);
const labelOf = (result) => result.quality_label || result.resolution || null;

/** { overall, pingScore, qualityScore, livenessScore, statusLabel } of a list of results. */
export function computeProbeHealth(results) {
  const all = Array.isArray(results) ? results : [];
  if (all.length === 0) {
    return { overall: 0, pingScore: 0, qualityScore: 0, livenessScore: 0, statusLabel: 'Critical' };
  }
  const alive = all.filter((result) => result.status === 'alive');
  const livenessScore = Math.round((alive.length / all.length) * 100) / 10;

  const latencies = alive.map((result) => result.latency_ms).filter(isNumber);
  const average = latencies.length > 0
    ? latencies.reduce((sum, value) => sum + value, 0) / latencies.length
    : NO_LATENCY_MS;
  const pingScore = clamp(Math.round(((NO_LATENCY_MS - average) / 110) * 10) / 10);

  let qualityScore = 0;
  if (alive.length > 0) {
    const count = (label) => alive.filter((result) => labelOf(result) === label).length;
    const q = (count('4K') + 0.9 * count('1080p') + 0.75 * count('720p')) / alive.length;
    const f = alive.filter((result) => isNumber(result.fps) && result.fps >= 50).length / alive.length;
    qualityScore = Math.min(10, Math.round((q * 0.7 + f * 0.3) * 100) / 10);
  }

  const overall = clamp(Math.round((livenessScore * 0.5 + qualityScore * 0.3 + pingScore * 0.2) * 10) / 10);
  const statusLabel = STATUS_LABELS.find(([floor]) => overall >= floor)?.[1] ?? 'Critical';
  return { overall, pingScore, qualityScore, livenessScore, statusLabel };
}

/** 4500 → "4.5M", 3000 → "3M", 128 → "128K". */
export function formatBitrate(kbps) {
  if (kbps >= 1000) return `${(kbps / 1000).toFixed(1).replace(/\.0$/, '')}M`;
  return `${Math.round(kbps)}K`;
}

const present = (value) => isNumber(value) && value !== 0;

/** "1080p · 30fps · 5.1 · V: 4.5M · A: 128K"; the status when nothing was measured. */
export function formatProbeSummary(result) {
  const parts = [];
  const label = labelOf(result) ?? (present(result.height) ? `${result.height}p` : null);
  if (label) parts.push(label);
  if (present(result.fps)) parts.push(`${Math.round(result.fps)}fps`);
  if (result.audio_channels && result.audio_channels !== 'Stereo') parts.push(result.audio_channels);
  if (present(result.video_bitrate_kbps)) parts.push(`V: ${formatBitrate(result.video_bitrate_kbps)}`);
  if (present(result.audio_bitrate_kbps)) parts.push(`A: ${formatBitrate(result.audio_bitrate_kbps)}`);
  return parts.length > 0 ? parts.join(' · ') : String(result.status ?? '');
}
