const LINK_ID = /^[A-Za-z0-9_-]{1,64}$/;

/**
 * The connection string of a global EPG link's cache file, or null when the
 * link id could reach outside the data folder or name another file.
 */
export function epgCacheConnection(linkId) {
  const id = String(linkId ?? '');
  return LINK_ID.test(id) ? `sqlite:epg_cache_${id}.db` : null;
}
