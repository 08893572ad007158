import { db } from '../../library/index.js';
import { readSources } from '../../epg/index.js';

/** Where a category can be added: the custom playlists, then the enabled sources. */
export async function loadPlaylistTargets({ query = (sql) => db.query(sql), sources = readSources } = {}) {
  const [playlists, list] = await Promise.all([
    query('SELECT playlist_id, name FROM custom_playlists ORDER BY display_order').catch(() => []),
    sources().catch(() => null),
  ]);
  return [
    ...playlists.map((row) => ({ id: String(row.playlist_id), name: row.name, isSource: false })),
    ...(list ?? []).filter((source) => source.enabled !== false)
      .map((source) => ({ id: String(source.id), name: source.name ?? String(source.id), isSource: true })),
  ];
}

/** The real source and category behind a sidebar category id ("link:" + id names a playlist's link). */
export async function categoryBehind(categoryId, sourceId, query = (sql, values) => db.query(sql, values)) {
  const id = String(categoryId);
  if (!id.startsWith('link:')) return { sourceId, categoryId: id };
  const [link] = await query('SELECT source_id, category_id FROM playlist_category_links WHERE id = ?', [Number(id.slice(5))]);
  return link ? { sourceId: link.source_id, categoryId: link.category_id } : null;
}
