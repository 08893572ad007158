// Conversions between stored values and page values, per SQL table name.

export const booleanColumns = {
  channels: ['is_favorite', 'enabled', 'is_adult'],
  categories: ['enabled'],
  vodCategories: ['enabled'],
  watchlist: ['reminder_enabled', 'autoswitch_enabled', 'reminder_shown', 'autoswitch_triggered'],
  epg_channel_overrides: ['match_by_alias'],
  local_entries: ['needsReview', 'metadataLocked', 'reviewSkipped', 'unavailable'],
};

export const jsonColumns = {
  categories: ['filter_words'],
  channels: ['category_ids'],
  vodMovies: ['category_ids'],
  vodSeries: ['category_ids'],
  vodEpisodes: ['info'],
  local_entries: ['localArt'],
};

export const dateColumns = {
  programs: ['start', 'end'],
  channelMetadata: ['last_updated'],
};

function storedToBoolean(value) {
  if (typeof value === 'string') return value === '1' || value === 'true';
  if (typeof value === 'number') return value === 1;
  return value;
}

function parseJson(text) {
  try {
    return JSON.parse(text);
  } catch {
    return text;
  }
}

function parseDate(text) {
  const date = new Date(text);
  return Number.isNaN(date.getTime()) ? text : date;
}

/** A stored row as the page reads it: booleans, parsed JSON and dates. Never fails. */
export function normalizeRow(row, tableName) {
  if (row === null || typeof row !== 'object') return row;
  const out = { ...row };
  for (const column of booleanColumns[tableName] ?? []) {
    if (column in out) out[column] = storedToBoolean(out[column]);
  }
  for (const column of jsonColumns[tableName] ?? []) {
    if (typeof out[column] === 'string') out[column] = parseJson(out[column]);
  }
  for (const column of dateColumns[tableName] ?? []) {
    if (typeof out[column] === 'string') out[column] = parseDate(out[column]);
  }
  return out;
}

/** A page row as it is stored: JSON columns as text, booleans as 1 and 0. */
export function toStoreRow(row, tableName) {
  const out = { ...row };
  for (const column of jsonColumns[tableName] ?? []) {
    const value = out[column];
    if (value !== null && typeof value === 'object') out[column] = JSON.stringify(value);
  }
  for (const column of booleanColumns[tableName] ?? []) {
    if (typeof out[column] === 'boolean') out[column] = out[column] ? 1 : 0;
  }
  return out;
}
