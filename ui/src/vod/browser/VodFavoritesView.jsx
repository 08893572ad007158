import { useCallback, useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import { db } from '../../library/index.js';
import { useLiveQuery } from '../../library/useLiveQuery.js';
import PosterSizeSlider from './PosterSizeSlider.jsx';
import VodGrid from './VodGrid.jsx';
import { SortControl, useBrowsePosterSize } from './VodBrowseGrid.jsx';
import { BROWSE_POSTER_PRESETS, cardGeometry } from './geometry.js';
import { parseFlag, sourcesKeyOf, useLastWatched, useStoredValue } from './hooks.js';
import { listScrollKey } from './scrollMemory.js';
import { DEFAULT_SORT_DIRECTIONS, FAVORITE_SORT_KEYS, sortItems } from './sorting.js';

const parseKey = (text) => (FAVORITE_SORT_KEYS.includes(text) ? text : undefined);
const parseDirection = (text) => (text === 'asc' || text === 'desc' ? text : undefined);
const placeholders = (count) => new Array(count).fill('?').join(', ');

/** The library rows of favourite ids of a type, of enabled sources, in the favourites' order. */
export async function loadFavoriteRows(database, type, favorites, enabledSources) {
  const series = type === 'series';
  const key = series ? 'series_id' : 'stream_id';
  const ids = favorites.map((entry) => String(entry.id)).filter((id) => !id.startsWith('local_'));
  if (ids.length === 0) return [];
  const rows = [];
  for (let start = 0; start < ids.length; start += 500) {
    const piece = ids.slice(start, start + 500);
    rows.push(...await database.query(`SELECT * FROM ${series ? 'vodSeries' : 'vodMovies'} WHERE ${key} IN (${placeholders(piece.length)})`, piece));
  }
  const byId = new Map(rows.map((row) => [String(row[key]), row]));
  return ids.map((id) => byId.get(id)).filter((row) => row && (!enabledSources || enabledSources.has(String(row.source_id))));
}

/** The favourites of a type as a grid with their own sort and a switch for source badges. */
export default function VodFavoritesView({ type, favorites, enabledSources, decorate, card }) {
  const { t } = useTranslation('vod');
  const [key, setKey] = useStoredValue('vodFavoritesSortBy', 'default', parseKey);
  const [dir, setDir] = useStoredValue('vodFavoritesSortDir', DEFAULT_SORT_DIRECTIONS[key], parseDirection);
  const [showBadges, setShowBadges] = useStoredValue('vodFavoritesShowSourceBadge', false, parseFlag);
  const [posterSize, setPosterSize] = useBrowsePosterSize();
  const sort = useMemo(() => ({ key, dir }), [key, dir]);
  const onSort = useCallback((next) => {
    setKey(next.key);
    setDir(next.dir);
  }, [setKey, setDir]);
  const own = useMemo(() => favorites.filter((entry) => entry.type === type), [favorites, type]);
  const idsKey = own.map((entry) => entry.id).join('|');
  const sourcesKey = sourcesKeyOf(enabledSources);
  const result = useLiveQuery(
    async () => (enabledSources === undefined ? { rows: [], done: false }
      : { rows: await loadFavoriteRows(db, type, own, enabledSources), done: true }),
    ['favoriteRows', type, idsKey, sourcesKey], { rows: [], done: false }, 0, type === 'series' ? 'vodSeries' : 'vodMovies',
  );
  const lastWatched = useLastWatched(type, key === 'lastWatched');
  const favoriteAdded = useMemo(() => new Map(own.map((entry) => [String(entry.id), Number(entry.addedAt) || 0])), [own]);
  const items = useMemo(
    () => sortItems(decorate(result.rows), sort, { lastWatched, favoriteAdded }),
    [result.rows, decorate, sort, lastWatched, favoriteAdded],
  );
  const geometry = cardGeometry(posterSize);

  if (items.length === 0 && result.done) {
    return (
      <div className="vod-empty">
        <h3>{t('browser.favorites.empty')}</h3>
        <p>{t('browser.favorites.emptyHint', { type: t(type === 'series' ? 'browser.favorites.series' : 'browser.favorites.movie') })}</p>
      </div>
    );
  }
  return (
    <section className="vod-list-view">
      <header className="vod-browse__toolbar">
        <div className="vod-browse__heading">
          <h2>{t('browser.sidebar.favorites')}</h2>
          <span className="vod-browse__count">{t('browser.grid.itemCount', { count: items.length })}</span>
        </div>
        <div className="vod-browse__controls">
          <button type="button" className="vod-chip" aria-pressed={showBadges} onClick={() => setShowBadges(!showBadges)}>
            {t(showBadges ? 'browser.favorites.hideSourceBadge' : 'browser.favorites.showSourceBadge')}
          </button>
          <SortControl keys={FAVORITE_SORT_KEYS} sort={sort} onSort={onSort} />
          <PosterSizeSlider value={posterSize} onChange={setPosterSize} presets={BROWSE_POSTER_PRESETS} />
        </div>
      </header>
      <div className="vod-browse__grid">
        <VodGrid
          items={items}
          getKey={(item) => item.stream_id ?? item.series_id}
          cellWidth={geometry.cellWidth}
          cellHeight={geometry.cellHeight}
          scrollKey={listScrollKey(type, 'favorites')}
          renderItem={(item, index) => card(item, index, geometry, posterSize, { forceBadge: showBadges })}
        />
      </div>
    </section>
  );
}
