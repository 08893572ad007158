// The database health line: sizes as shown, and when the report calls for a second look.

const KB = 1024;
const MB = KB * 1024;
const GB = MB * 1024;
export const LARGE_DATABASE_BYTES = 1_500_000_000;
export const LARGE_WAL_BYTES = 250_000_000;

export function formatBytes(bytes) {
  const value = Math.max(0, Number(bytes) || 0);
  if (value >= GB) return `${(value / GB).toFixed(2)} GB`;
  if (value >= MB) return `${(value / MB).toFixed(1)} MB`;
  if (value >= KB) return `${Math.floor(value / KB)} KB`;
  return `${value} B`;
}

/** A database that does not open, or a database or WAL past its limit. */
export function healthNeedsAttention(report) {
  return report?.opens_ok !== true
    || Number(report?.db_size) > LARGE_DATABASE_BYTES
    || Number(report?.wal_size) > LARGE_WAL_BYTES;
}
