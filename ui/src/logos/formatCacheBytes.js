const UNITS = ['B', 'KB', 'MB', 'GB'];

/** 1,536 -> "1.5 KB": two decimals at most, trailing zeros dropped. */
export function formatCacheBytes(bytes) {
  const value = Number(bytes) || 0;
  if (value <= 0) return '0 B';
  const index = Math.min(UNITS.length - 1, Math.floor(Math.log(value) / Math.log(1024)));
  return `${Number((value / 1024 ** index).toFixed(2))} ${UNITS[index]}`;
}

/** The usage bar's width in per cent of the limit, capped at 100. */
export function usagePercent(totalBytes, limitMb) {
  if (!(limitMb > 0)) return 0;
  return Math.min(100, Math.round((Number(totalBytes) / (limitMb * 1_048_576)) * 100));
}
