// The results table: merging batches, tabs, search, column sorting and counts.

const STATUS_ORDER = { alive: 1, geoblocked: 2, drm: 3, dead: 4 };
const QUALITY_ORDER = { '4K': 4, '1080p': 3, '720p': 2, SD: 1 };
const TAB_QUALITY = { '4k': '4K', '1080p': '1080p', '720p': '720p', sd: 'SD' };
export const TABS = ['all', 'alive', 'dead', 'geoblocked', 'drm', '4k', '1080p', '720p', 'sd'];
export const RERUN_STATUSES = new Set(['dead', 'geoblocked', 'drm']);

/** Later results replace earlier ones of the same stream; new ones are appended. */
export function mergeResults(current, incoming) {
  const next = [...current];
  const at = new Map(next.map((result, index) => [result.stream_id, index]));
  for (const result of incoming ?? []) {
    if (at.has(result.stream_id)) next[at.get(result.stream_id)] = result;
    else {
      at.set(result.stream_id, next.length);
      next.push(result);
    }
  }
  return next;
}

export const resultLabel = (result) => result.quality_label || result.resolution || null;

const numberOr = (value, fallback) => (typeof value === 'number' && Number.isFinite(value) ? value : fallback);
const lower = (value) => String(value ?? '').toLowerCase();

const SORT_KEYS = {
  status: (r) => STATUS_ORDER[r.status] ?? 99,
  name: (r) => lower(r.name),
  quality: (r) => QUALITY_ORDER[r.quality_label] ?? 0,
  fps: (r) => numberOr(r.fps, -1),
  video_codec: (r) => lower(r.video_codec),
  audio_channels: (r) => lower(r.audio_channels),
  video_bitrate: (r) => numberOr(r.video_bitrate_kbps, -1),
  audio_bitrate: (r) => numberOr(r.audio_bitrate_kbps, -1),
  latency_ms: (r) => numberOr(r.latency_ms, 999999),
};

function matchesTab(result, tab) {
  if (tab === 'all') return true;
  if (TAB_QUALITY[tab]) return result.quality_label === TAB_QUALITY[tab];
  return result.status === tab;
}

// Each result's searched texts, lowered and joined once: a typed letter then
// only looks through one text per result. The separator is never typed.
const haystacks = new WeakMap();
const SEPARATOR = '\u0000';

function haystackOf(result) {
  let text = haystacks.get(result);
  if (text === undefined) {
    const rates = [result.video_bitrate_kbps, result.audio_bitrate_kbps]
      .filter((value) => typeof value === 'number').map((value) => String(Math.round(value)));
    text = [result.name, result.category_name, resultLabel(result), result.video_codec].map(lower).concat(rates).join(SEPARATOR);
    haystacks.set(result, text);
  }
  return text;
}

const matchesSearch = (result, needle) => haystackOf(result).includes(needle);

/** The rows shown: tab, then search, then the column sort (arrival order without one). */
export function visibleResults(results, { tab = 'all', search = '', sortColumn = null, ascending = true }) {
  const needle = search.trim().toLowerCase();
  const rows = results.filter((result) => matchesTab(result, tab) && (!needle || matchesSearch(result, needle)));
  const key = SORT_KEYS[sortColumn];
  if (!key) return rows;
  const sign = ascending ? 1 : -1;
  return rows
    .map((result, index) => ({ result, index, value: key(result) }))
    .sort((a, b) => (a.value < b.value ? -sign : a.value > b.value ? sign : a.index - b.index))
    .map(({ result }) => result);
}

/** Status and quality counts over all results. */
export function countResults(results) {
  const counts = { alive: 0, dead: 0, geoblocked: 0, drm: 0, '4k': 0, '1080p': 0, '720p': 0, sd: 0 };
  for (const result of results) {
    if (result.status in counts) counts[result.status] += 1;
    const tab = Object.keys(TAB_QUALITY).find((name) => TAB_QUALITY[name] === result.quality_label);
    if (tab) counts[tab] += 1;
  }
  counts.all = results.length;
  return counts;
}
