// The complete rows a sync writes, and what counts as a change of a stored row.

const has = (value) => value !== undefined && value !== null;
const jsonList = (value) => {
  if (Array.isArray(value)) return value;
  if (typeof value === 'string') {
    try {
      const parsed = JSON.parse(value);
      return Array.isArray(parsed) ? parsed : null;
    } catch {
      return null;
    }
  }
  return null;
};

const CHANNEL_NULLS = [
  'stream_type', 'stream_icon', 'epg_channel_id', 'added', 'custom_sid', 'tv_archive_duration', 'direct_source',
  'direct_url', 'xmltv_id', 'series_no', 'xtream_stream_id', 'catchup_type', 'catchup_source', 'catchup_days',
];

export function completeChannel(row) {
  const out = {
    ...row,
    stream_id: row.stream_id ?? '',
    source_id: row.source_id ?? '',
    category_ids: JSON.stringify(jsonList(row.category_ids) ?? []),
    name: row.name ?? 'Unknown Channel',
    channel_num: row.channel_num ?? 0,
    provider_order: row.provider_order ?? null,
    is_favorite: row.is_favorite ?? false,
    enabled: row.enabled ?? true,
    tv_archive: has(row.tv_archive) ? Number(row.tv_archive === true ? 1 : row.tv_archive) || 0 : 0,
    live: row.live ?? 1,
  };
  for (const column of CHANNEL_NULLS) out[column] = row[column] ?? null;
  return out;
}

export function completeCategory(row) {
  return {
    ...row,
    category_id: row.category_id ?? '',
    source_id: row.source_id ?? '',
    category_name: row.category_name ?? 'Unknown Category',
    parent_id: row.parent_id ?? null,
    enabled: row.enabled ?? true,
    display_order: row.display_order ?? null,
    channel_count: row.channel_count ?? null,
    filter_words: has(row.filter_words)
      ? typeof row.filter_words === 'string' ? row.filter_words : JSON.stringify(row.filter_words)
      : null,
    folder_id: row.folder_id ?? null,
  };
}

const CHANGE_FIELDS = ['name', 'direct_url', 'channel_num', 'provider_order', 'epg_channel_id', 'tv_archive', 'tv_archive_duration'];
const flag = (value) => (value === true ? 1 : value === false ? 0 : value);
const same = (a, b) => (a ?? null) === (b ?? null) || String(a ?? '') === String(b ?? '');

/**
 * Whether a provider channel differs from its stored row in what users see;
 * a later category id alone does not count (the first one places it).
 */
export function channelChanged(fresh, stored) {
  for (const field of CHANGE_FIELDS) {
    if (!same(flag(fresh[field]), flag(stored[field]))) return true;
  }
  const a = jsonList(fresh.category_ids);
  const b = jsonList(stored.category_ids);
  if ((a?.length ?? 0) !== (b?.length ?? 0)) return true;
  return Boolean(a && b && a.length > 0 && String(a[0]) !== String(b[0]));
}
