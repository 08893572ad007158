// Text forms of sizes, speeds and times shared by the DVR dashboard's cards
// and the downloads tab.

const UNITS = ['B', 'KB', 'MB', 'GB'];

/** "0 B", else base-1024 units with at most two decimals ("1.5 KB"); GB is the largest unit. */
export function formatBytes(bytes) {
  const value = Number(bytes);
  if (!Number.isFinite(value) || value <= 0) return '0 B';
  const power = Math.min(Math.max(Math.floor(Math.log(value) / Math.log(1024)), 0), UNITS.length - 1);
  const scaled = Math.round((value / 1024 ** power) * 100) / 100;
  return `${scaled} ${UNITS[power]}`;
}

/** "0 KB/s" for none, KB/s with one decimal below 1024 KB/s, else MB/s with two. */
export function formatSpeed(bytesPerSecond) {
  const value = Number(bytesPerSecond);
  if (!Number.isFinite(value) || value <= 0) return '0 KB/s';
  const kb = value / 1024;
  return kb < 1024 ? `${kb.toFixed(1)} KB/s` : `${(kb / 1024).toFixed(2)} MB/s`;
}

/** Start to end in Unix seconds as "1h 5m" or "45m" (rounded minutes). */
export function formatSpan(start, end) {
  const minutes = Math.round((Number(end) - Number(start)) / 60);
  if (!Number.isFinite(minutes)) return '';
  if (Math.abs(minutes) >= 60) return `${Math.trunc(minutes / 60)}h ${Math.abs(minutes % 60)}m`;
  return `${minutes}m`;
}

const two = (n) => String(n).padStart(2, '0');

/** Seconds as "h:mm:ss" from one hour on, else "m:ss". */
export function formatElapsed(seconds) {
  const total = Math.max(0, Math.floor(Number(seconds) || 0));
  const hours = Math.floor(total / 3600);
  const minutes = Math.floor((total % 3600) / 60);
  const rest = total % 60;
  return hours > 0 ? `${hours}:${two(minutes)}:${two(rest)}` : `${minutes}:${two(rest)}`;
}

/**
 * formatDateTime for one language and clock, its Intl formatter made once:
 * making one costs about fifty times the formatting, and a list of cards
 * formats a date or four per card at every render.
 */
export function dateTimeFormatter(language, clockFormat) {
  let format = null;
  return (unixSeconds) => {
    const ms = Number(unixSeconds) * 1000;
    if (!Number.isFinite(ms)) return '';
    format ??= new Intl.DateTimeFormat(language || undefined, {
      month: 'short',
      day: 'numeric',
      hour: '2-digit',
      minute: '2-digit',
      hour12: clockFormat !== '24h',
    });
    return format.format(new Date(ms));
  };
}

/** Unix seconds as a short local date and time in the page's language, on the guide's clock ("12h" or "24h"). */
export function formatDateTime(unixSeconds, language, clockFormat) {
  return dateTimeFormatter(language, clockFormat)(unixSeconds);
}
