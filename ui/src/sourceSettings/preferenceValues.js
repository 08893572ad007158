// The choices and typed values of the refresh and Stalker preference tabs.

const every = (value, labelKey) => ({ value, labelKey });

export const VOD_REFRESH_CHOICES = [
  every(0, 'sources.refresh.manualOnly'),
  every(1, 'sources.refresh.every1Hour'),
  every(6, 'sources.refresh.every6Hours'),
  every(12, 'sources.refresh.every12Hours'),
  every(24, 'sources.refresh.every24Hours'),
  every(48, 'sources.refresh.every2Days'),
  every(168, 'sources.refresh.everyWeek'),
];

// Hours; five minutes is stored as a fraction of an hour cut to ten digits.
export const EPG_REFRESH_CHOICES = [
  every(0, 'sources.refresh.manualOnly'),
  every(0.0833333333, 'sources.refresh.every5Minutes'),
  every(0.5, 'sources.refresh.every30Minutes'),
  every(1, 'sources.refresh.every1Hour'),
  every(3, 'sources.refresh.every3Hours'),
  every(6, 'sources.refresh.every6Hours'),
  every(12, 'sources.refresh.every12Hours'),
  every(24, 'sources.refresh.every24Hours'),
];

// Minutes.
export const STALKER_CATEGORY_CACHE_CHOICES = [
  every(0, 'sources.stalkerPrefs.alwaysRefresh'),
  every(5, 'sources.refresh.every5Minutes'),
  every(30, 'sources.refresh.every30Minutes'),
  every(60, 'sources.refresh.every1Hour'),
  every(180, 'sources.refresh.every3Hours'),
  every(360, 'sources.refresh.every6Hours'),
  every(720, 'sources.refresh.every12Hours'),
  every(1440, 'sources.refresh.every24Hours'),
  every(2880, 'sources.refresh.every2Days'),
  every(10080, 'sources.refresh.everyWeek'),
];

export const MAX_EPG_SYNC_CONCURRENCY = 50;
export const STALKER_PAGE_CONCURRENCY = { min: 1, max: 12 };

/** The number of simultaneous syncs typed in the field: text that is no number counts as 0. */
export function parseSyncConcurrency(text) {
  const number = Number(String(text ?? '').trim());
  if (!Number.isFinite(number)) return 0;
  return Math.min(MAX_EPG_SYNC_CONCURRENCY, Math.max(0, Math.trunc(number)));
}

/** The Stalker page concurrency typed in the field, or null when it is no whole number in range. */
export function parsePageConcurrency(text) {
  const trimmed = String(text ?? '').trim();
  if (!/^[+-]?\d+$/.test(trimmed)) return null;
  const number = Number(trimmed);
  const { min, max } = STALKER_PAGE_CONCURRENCY;
  return number >= min && number <= max ? number : null;
}
