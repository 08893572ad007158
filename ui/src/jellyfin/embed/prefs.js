// Subtitle picks remembered in the Jellyfin page's own storage.

export const SIMPLE_KEY = 'kemra_jf_subprefs';
export const DETAIL_KEY = 'kemra_jf_subprefs_detail';
export const LAST_KEY = 'kemra_jf_last_subpref';

const NOISE_WORDS = /\b(default|forced|subrip|vtt|ass|pgs|embedded|external)\b/gi;

/** A track label reduced to what names the language and variant: "English - SUBRIP - External" → "english". */
export function cleanSubLabel(label) {
  if (typeof label !== 'string' || label === '') return '';
  return label
    .replace(/\[[^\]]*\]/g, '')
    .replace(/\([^)]*\)/g, '')
    .replace(NOISE_WORDS, '')
    .replace(/[-_\u2013\u2014]/g, ' ')
    .trim()
    .toLowerCase();
}

export function makePrefKey(itemId, pref) {
  if (!pref) return '';
  const tail = pref.isOff ? 'off' : (pref.cleanLabel || pref.label || (pref.streamIndex ?? '') || '');
  return `${itemId || ''}_${tail}`;
}

function readJson(storage, key) {
  try {
    const value = JSON.parse(storage.getItem(key));
    return value && typeof value === 'object' && !Array.isArray(value) ? value : {};
  } catch {
    return {};
  }
}

function writeJson(storage, key, value) {
  try {
    storage.setItem(key, JSON.stringify(value));
  } catch {
    // A full or refused storage loses only the remembered pick.
  }
}

export const readSimplePrefs = (storage) => readJson(storage, SIMPLE_KEY);

export function rememberSubPrefDetailed(storage, { itemId, seriesId, index, label, now = Date.now() }) {
  if (itemId && Number.isInteger(index)) {
    const simple = readSimplePrefs(storage);
    simple[itemId] = index;
    writeJson(storage, SIMPLE_KEY, simple);
  }
  const isOff = index === -1;
  const detail = {
    streamIndex: index,
    isOff,
    label: label || '',
    cleanLabel: isOff ? 'off' : cleanSubLabel(label || ''),
    exactItemId: itemId || '',
    seriesId: seriesId || '',
    savedAt: now,
  };
  const details = readJson(storage, DETAIL_KEY);
  if (itemId) details[itemId] = detail;
  if (seriesId) details[`series_${seriesId}`] = detail;
  writeJson(storage, DETAIL_KEY, details);
  writeJson(storage, LAST_KEY, detail);
  return detail;
}

export function getRememberedSubPref(storage, itemId, seriesId) {
  const details = readJson(storage, DETAIL_KEY);
  if (itemId && details[itemId]) return details[itemId];
  if (seriesId && details[`series_${seriesId}`]) return details[`series_${seriesId}`];
  const last = readJson(storage, LAST_KEY);
  if (Object.keys(last).length) return last;
  const simple = readSimplePrefs(storage);
  if (itemId && typeof simple[itemId] === 'number') {
    const index = simple[itemId];
    return { streamIndex: index, isOff: index === -1, label: '', cleanLabel: '', exactItemId: itemId, seriesId: '' };
  }
  return null;
}
