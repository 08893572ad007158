// How the source list shows dates, sync ages and its order.

const pad = (value) => String(value).padStart(2, '0');

function expiryDate(value) {
  const textValue = String(value ?? '').trim();
  if (textValue === '') return null;
  if (/^\d+$/.test(textValue)) return new Date(Number(textValue) * 1000);
  const date = new Date(textValue.replace(' at ', ' '));
  return Number.isNaN(date.getTime()) ? null : date;
}

/** The expiry as MM/DD/YY, or as stored when it cannot be read. */
export function formatExpiry(value) {
  const date = expiryDate(value);
  if (!date) return String(value ?? '');
  return `${pad(date.getMonth() + 1)}/${pad(date.getDate())}/${pad(date.getFullYear() % 100)}`;
}

/** True when the expiry is at most 30 days away. */
export function expiresSoon(value, now) {
  const date = expiryDate(value);
  return date !== null && date.getTime() - now <= 30 * 86_400_000;
}

/** The age of the last sync as a translated text. */
export function lastSyncText(t, lastSynced, now) {
  const at = lastSynced ? new Date(lastSynced).getTime() : NaN;
  if (!Number.isFinite(at)) return t('settings:sources.neverSynced');
  const seconds = Math.max(0, (now - at) / 1000);
  if (seconds < 60) return t('settings:sources.justNow');
  const minutes = Math.floor(seconds / 60);
  if (minutes < 60) return t('time:minuteAgo', { count: minutes });
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return t('time:hourAgo', { count: hours });
  const days = Math.floor(hours / 24);
  if (days < 7) return t('time:dayAgo', { count: days });
  return t('time:weekAgo', { count: Math.floor(days / 7) });
}

/** Sources by display order (absent last), then name. */
export function sortSources(sources) {
  const order = (source) => (Number.isFinite(source.display_order) ? source.display_order : Number.POSITIVE_INFINITY);
  return [...sources].sort((a, b) => order(a) - order(b) || String(a.name ?? '').localeCompare(String(b.name ?? '')));
}

export const isEnabledSource = (source) => source?.enabled !== false;
