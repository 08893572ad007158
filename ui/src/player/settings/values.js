// Reading and bounding what the playback settings' fields hold.

/** A field's text as a whole number (fraction dropped), or NaN. */
export function wholeOf(text) {
  const number = Number.parseInt(String(text ?? '').trim(), 10);
  return Number.isFinite(number) ? number : Number.NaN;
}

/** The text as a whole number within min..max; an unreadable text, or one reading 0 when `zeroFalls`, gives `fallback`. */
export function boundedWhole(text, { min, max, fallback, zeroFalls = true }) {
  const number = wholeOf(text);
  if (Number.isNaN(number) || (zeroFalls && number === 0)) return Math.min(max, Math.max(min, fallback));
  return Math.min(max, Math.max(min, number));
}

// An option line that names the key, as "--key=" or "-key value", in any case.
const managedBy = (key) => new RegExp(`(^|\\s)--?${key}(=|\\s)`, 'i');
const HWDEC = managedBy('hwdec');
const TONE_MAPPING = managedBy('tone-mapping');

export const hwdecManaged = (text) => HWDEC.test(String(text ?? ''));
export const toneMappingManaged = (text) => TONE_MAPPING.test(String(text ?? ''));

export const MIB = 1048576;

export const TIMESHIFT_CACHE_PRESETS = Object.freeze([
  ['256 MB', 268435456],
  ['512 MB', 536870912],
  ['1 GB', 1073741824],
  ['2 GB', 2147483648],
  ['4 GB', 4294967296],
]);

export const isCachePreset = (bytes) => TIMESHIFT_CACHE_PRESETS.some(([, preset]) => preset === bytes);

/** Bytes of a custom size text in MiB: a whole number 16..16384, else null. */
export function customCacheBytes(text) {
  const trimmed = String(text ?? '').trim();
  if (!/^\d+$/.test(trimmed)) return null;
  const mib = Number(trimmed);
  return mib >= 16 && mib <= 16384 ? mib * MIB : null;
}

/** Minutes of video the bytes hold at `mbps`, to the nearest whole minute. */
export const estimateRewindMinutes = (bytes, mbps) => Math.round((bytes * 8) / (mbps * 1_000_000) / 60);
