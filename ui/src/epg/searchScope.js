import { db } from '../library/index.js';

const PLAYLIST = 'playlist:';
const LINK = 'link:';
const CUSTOM = 'custom:';

const isNativeLink = (link) => link.source_id !== 'custom' && !String(link.category_id ?? '').startsWith(CUSTOM);

/**
 * What a search is narrowed to by chosen categories and sources: the native
 * categories to look in, the streams named one by one, and the real sources
 * that playlist links bring in.
 */
export async function resolveSearchScope(categoryIds, sourceIds, query = db.query.bind(db)) {
  const categories = categoryIds ?? [];
  const sources = sourceIds ?? [];
  const native = new Set();
  const streams = new Set();
  const extraSources = new Set();
  const customParents = [];
  const linkIds = [];
  for (const raw of categories) {
    const id = String(raw);
    if (id.startsWith(LINK)) {
      const n = Number.parseInt(id.slice(LINK.length), 10);
      if (Number.isFinite(n)) linkIds.push(n);
    } else if (id.startsWith(CUSTOM)) customParents.push(id);
    else native.add(id);
  }
  const playlistIds = sources.map(String).filter((id) => id.startsWith(PLAYLIST)).map((id) => id.slice(PLAYLIST.length));

  const individualsOf = async (column, values) => {
    if (values.length === 0) return;
    const rows = await query(
      `SELECT stream_id FROM playlist_individual_channels WHERE ${column} IN (${values.map(() => '?').join(',')})`,
      values,
    );
    for (const row of rows) streams.add(String(row.stream_id));
  };
  const takeLink = async (link) => {
    if (isNativeLink(link)) {
      native.add(String(link.category_id));
      extraSources.add(String(link.source_id));
    }
  };

  for (const linkId of linkIds) {
    const [link] = await query('SELECT * FROM playlist_category_links WHERE id = ?', [linkId]);
    if (!link) continue;
    await takeLink(link);
    await individualsOf('parent_category_id', [`${LINK}${link.id}`, String(link.category_id)]);
  }
  for (const playlistId of playlistIds) {
    const links = await query('SELECT * FROM playlist_category_links WHERE playlist_id = ?', [playlistId]);
    for (const link of links) await takeLink(link);
    await individualsOf('playlist_id', [playlistId]);
  }
  await individualsOf('parent_category_id', customParents);
  await individualsOf('parent_category_id', [...native]);

  return {
    isCategoryFiltered: categories.length > 0 || playlistIds.length > 0,
    nativeCategoryIds: [...native],
    explicitStreamIds: [...streams],
    extraRealSourceIds: [...extraSources],
  };
}
