import { useCallback, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import AlphabetRail from './AlphabetRail.jsx';
import PosterSizeSlider from './PosterSizeSlider.jsx';
import VodGrid from './VodGrid.jsx';
import { BROWSE_POSTER_PRESETS, browsePosterSize, cardGeometry, firstIndexByLetter, railLetter } from './geometry.js';
import { useLastWatched, useStoredValue, useVodList } from './hooks.js';
import { browseScrollKey } from './scrollMemory.js';
import { SORT_KEYS, chooseSort, itemTitle, sortItems, DEFAULT_SORT_DIRECTIONS } from './sorting.js';
import { useCategorySync } from './useCategorySync.js';
import '../../kit/select.css';

const SORT_LABELS = {
  added: 'browser.grid.sortAdded', name: 'browser.grid.sortName', year: 'browser.grid.sortYear',
  rating: 'browser.grid.sortRating', lastWatched: 'browser.grid.sortLastWatched', default: 'browser.grid.sortDefault',
};

const gridKey = (item) => item.stream_id ?? item.series_id;
const parseSortKey = (text) => (SORT_KEYS.includes(text) ? text : undefined);
const parseDirection = (text) => (text === 'asc' || text === 'desc' ? text : undefined);

/** The sort select and its direction button. */
export function SortControl({ keys, sort, onSort }) {
  const { t } = useTranslation('vod');
  return (
    <div className="vod-sort">
      <select
        className="kit-select"
        aria-label={t('browser.grid.sortLabel')}
        value={sort.key}
        onChange={(event) => onSort(chooseSort(sort, event.target.value))}
      >
        {keys.map((key) => <option key={key} value={key}>{t(SORT_LABELS[key])}</option>)}
      </select>
      <button
        type="button"
        className="vod-sort__direction"
        aria-label={t(sort.dir === 'asc' ? 'browser.grid.ascending' : 'browser.grid.descending')}
        title={t(sort.dir === 'asc' ? 'browser.grid.ascending' : 'browser.grid.descending')}
        onClick={() => onSort(chooseSort(sort, sort.key))}
      >
        {sort.dir === 'asc' ? '↑' : '↓'}
      </button>
    </div>
  );
}

/** The sort of the browse grids, kept in local storage. */
export function useBrowseSort() {
  const [key, setKey] = useStoredValue('vodSortBy', 'name', parseSortKey);
  const [dir, setDir] = useStoredValue('vodSortDir', DEFAULT_SORT_DIRECTIONS[key] ?? 'asc', parseDirection);
  const sort = useMemo(() => ({ key, dir }), [key, dir]);
  const setSort = useCallback((next) => {
    setKey(next.key);
    setDir(next.dir);
  }, [setKey, setDir]);
  return [sort, setSort];
}

/** The browse poster width, kept in local storage (a stored width that is no preset reads as 160). */
export function useBrowsePosterSize() {
  return useStoredValue('vodPosterSize', browsePosterSize(null), (text) => browsePosterSize(text));
}

/**
 * "All" or one category of a type as a poster grid with its toolbar.
 * `card(item, index, geometry, width)` draws one card; `decorate(rows)` applies
 * the user's overrides. A portal category is loaded while it opens.
 */
export default function VodBrowseGrid({
  type, categoryId, categoryName, search, enabledSources, source, decorate, card, mediaWord,
}) {
  const { t } = useTranslation('vod');
  const [sort, setSort] = useBrowseSort();
  const [posterSize, setPosterSize] = useBrowsePosterSize();
  const sync = useCategorySync({ type, categoryId, source, categoryName });
  const { rows, loading } = useVodList({
    type, categoryId: categoryId === 'all' ? null : categoryId, search, sort: sort.key, enabledSources, reloadToken: sync.reloadToken,
  });
  const lastWatched = useLastWatched(type, sort.key === 'lastWatched');
  const items = useMemo(() => sortItems(decorate(rows), sort, { lastWatched }), [rows, decorate, sort, lastWatched]);
  // One geometry object and one draw function per poster size: the grid
  // re-renders whenever its first visible row changes, and the cards already
  // shown are skipped only while their props stay the same.
  const geometry = useMemo(() => cardGeometry(posterSize), [posterSize]);
  const renderCard = useCallback((item, index) => card(item, index, geometry, posterSize), [card, geometry, posterSize]);
  const gridRef = useRef(null);
  const [firstVisible, setFirstVisible] = useState(0);
  const byName = sort.key === 'name';
  const firstIndex = useMemo(() => (byName ? firstIndexByLetter(items, itemTitle) : new Map()), [items, byName]);
  const syncing = sync.status === 'syncing';

  let body;
  if (syncing && items.length === 0) {
    body = (
      <div className="vod-browse__loading" role="status">
        <span className="spinner" aria-hidden="true" />
        <p>{t('browser.grid.loading')}</p>
        {sync.message && <p className="vod-browse__loading-message">{sync.message}</p>}
        <div className="vod-progress"><div style={{ width: `${sync.percent}%` }} /></div>
      </div>
    );
  } else if (items.length === 0 && !loading) {
    body = (
      <div className="vod-empty">
        <h3>{t('browser.grid.noneFound', { type: mediaWord })}</h3>
        <p>
          {search
            ? t('browser.grid.noResults', { search, category: categoryName })
            : t('browser.grid.noneAvailable', { type: mediaWord, category: categoryName })}
        </p>
      </div>
    );
  } else {
    body = (
      <div className="vod-browse__grid">
        <VodGrid
          ref={gridRef}
          items={items}
          getKey={gridKey}
          cellWidth={geometry.cellWidth}
          cellHeight={geometry.cellHeight}
          scrollKey={browseScrollKey(type, categoryId, search)}
          onFirstVisible={setFirstVisible}
          renderItem={renderCard}
        />
        {byName && items.length > 0 && (
          <AlphabetRail
            firstIndex={firstIndex}
            current={items[firstVisible] ? railLetter(itemTitle(items[firstVisible])) : null}
            count={items.length}
            onJump={(index) => gridRef.current?.scrollToIndex(index)}
          />
        )}
      </div>
    );
  }

  return (
    <section className="vod-browse">
      <header className="vod-browse__toolbar">
        <div className="vod-browse__heading">
          <h2>{categoryName}</h2>
          <span className="vod-browse__count">{t('browser.grid.itemCount', { count: items.length })}</span>
          {syncing && items.length > 0 && (
            <span className="vod-browse__sync" role="status">
              <span className="spinner spinner--small" aria-hidden="true" />
              {sync.message && <span>{sync.message}</span>}
              <span className="vod-progress vod-progress--inline"><span style={{ width: `${sync.percent}%` }} /></span>
            </span>
          )}
          {sync.status === 'failed' && <span className="vod-browse__sync is-failed" role="status">{t('browser.grid.syncFailed')}</span>}
        </div>
        <div className="vod-browse__controls">
          <SortControl keys={SORT_KEYS} sort={sort} onSort={setSort} />
          <PosterSizeSlider value={posterSize} onChange={setPosterSize} presets={BROWSE_POSTER_PRESETS} />
        </div>
      </header>
      {body}
    </section>
  );
}

