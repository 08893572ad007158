import { useCallback, useEffect, useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import { useShallow } from 'zustand/react/shallow';
import VodGrid from '../browser/VodGrid.jsx';
import { cardGeometry } from '../browser/geometry.js';
import { useVodCategories, useVodSources } from '../browser/hooks.js';
import { categoryLabel } from '../browser/categories.js';
import { compareText } from '../browser/textOrder.js';
import { ALL_CATEGORIES, progressLine, runSearchStep, searchOffers } from './search.js';
import { searchKind, useStalkerSearchStore } from './store.js';
import '../../kit/select.css';
import './stalkerSearch.css';

const CARD_WIDTH = 150;
const GEOMETRY = cardGeometry(CARD_WIDTH);
// A card with a line of category names under it.
const ROW_HEIGHT = 294;

/** The enabled Stalker sources with an address, as search entries. */
export function stalkerSourceEntries(sources) {
  return (sources ?? [])
    .filter((source) => source?.type === 'stalker' && source.enabled !== false && String(source.url ?? '').trim() !== '')
    .map((source) => ({
      id: String(source.id), name: source.name || source.url, url: source.url, mac: source.mac ?? '', userAgent: source.user_agent ?? '',
    }));
}

/** The enabled categories of one source, by name. */
export function sourceCategories(rows, sourceId) {
  return (rows ?? [])
    .filter((row) => String(row.source_id) === sourceId && row.enabled !== false && row.enabled !== 0)
    .sort((a, b) => compareText(categoryLabel(a.name), categoryLabel(b.name)));
}

/** The category names of a row: duplicates dropped, the chosen category first. */
export function rowCategoryLabels(row, names, chosen) {
  let ids;
  try {
    ids = JSON.parse(row.category_ids ?? '[]');
  } catch {
    ids = [];
  }
  if (!Array.isArray(ids)) ids = [];
  const ordered = ids.map(String).sort((a, b) => (b === chosen) - (a === chosen));
  return [...new Set(ordered.map((id) => names.get(id)).filter(Boolean))];
}

function SearchMessages({ state, offers }) {
  const { t } = useTranslation('vod');
  const { result, error, running, query } = state;
  const lines = [];
  if (error !== null) lines.push(['error', error || t('stalkerSearch.noResults')]);
  if (result?.unsupported) {
    lines.push(['note', t('stalkerSearch.unsupported')]);
  } else if (result) {
    lines.push(['count', t('stalkerSearch.resultCount', { count: result.rows.length })]);
    if (result.hasMore) lines.push(['note', t('stalkerSearch.moreOnServer')]);
    if (result.matchKind === 'all-words') lines.push(['note', t('stalkerSearch.allWords')]);
    if (result.matchKind === 'word') lines.push(['note', t('stalkerSearch.oneWord', { phrase: result.phrase })]);
    if (result.rows.length === 0) lines.push(['note', t('stalkerSearch.nothing', { query: query.trim() })]);
    if (offers.tooMany) lines.push(['note', t('stalkerSearch.tooMany')]);
  }
  if (running) lines.push(['progress', progressLine(t, state.progress)]);
  return (
    <div className="stalker-search__messages" aria-live="polite">
      {lines.map(([kind, text]) => <p key={`${kind}:${text}`} className={`stalker-search__message is-${kind}`}>{text}</p>)}
    </div>
  );
}

/**
 * The portal search of the Movies or Series page: a source, a category and
 * words searched on the portal itself, the hits in a grid of `card`s
 * (VodPage's card maker); a card opens through `onOpen`.
 */
export default function StalkerServerSearchView({ type = 'movie', card, onOpen, deps }) {
  const { t } = useTranslation('vod');
  const kind = searchKind(type);
  const state = useStalkerSearchStore(useShallow((s) => s[kind]));
  const patch = useStalkerSearchStore((s) => s.patch);
  const { sources: list } = useVodSources();
  const categoryRows = useVodCategories(type);
  const sources = useMemo(() => stalkerSourceEntries(list), [list]);

  const chosen = sources.find((source) => source.id === state.sourceId) ?? sources[0] ?? null;
  useEffect(() => {
    if (chosen && chosen.id !== state.sourceId) patch(type, { sourceId: chosen.id });
  }, [chosen, state.sourceId, patch, type]);
  const categories = useMemo(() => (chosen ? sourceCategories(categoryRows, chosen.id) : []), [categoryRows, chosen]);
  const names = useMemo(() => new Map((categoryRows ?? []).map((row) => [String(row.category_id), categoryLabel(row.name)])), [categoryRows]);
  const categoryKnown = state.categoryId === ALL_CATEGORIES || categories.some((row) => String(row.category_id) === state.categoryId);
  useEffect(() => {
    // The categories are read once; until then a stored choice stands.
    if (categories.length > 0 && !categoryKnown) patch(type, { categoryId: ALL_CATEGORIES });
  }, [categories.length, categoryKnown, patch, type]);

  const offers = searchOffers(state);
  const step = useCallback((action) => runSearchStep(type, action, chosen, deps), [type, chosen, deps]);
  const renderItem = useCallback((item, index) => (
    <div className="stalker-search__cell">
      {card?.(item, index, GEOMETRY, CARD_WIDTH, { forceBadge: true })}
      <p className="stalker-search__labels">{rowCategoryLabels(item, names, state.categoryId).join(' · ')}</p>
    </div>
  ), [card, names, state.categoryId]);

  if (list !== undefined && sources.length === 0) {
    return <div className="stalker-search stalker-search--empty"><p>{t('stalkerSearch.noSource')}</p></div>;
  }
  const rows = state.result && !state.result.unsupported ? state.result.rows : [];
  // Changing the source or the category starts over; editing the words does not.
  const choose = (fields) => {
    useStalkerSearchStore.getState().reset(type);
    patch(type, { sourceId: state.sourceId, categoryId: state.categoryId, query: state.query, ...fields });
  };

  return (
    <div className="stalker-search">
      <form
        className="stalker-search__form"
        onSubmit={(event) => {
          event.preventDefault();
          step('search');
        }}
      >
        <h2 className="stalker-search__title">{t('stalkerSearch.title')}</h2>
        <label className="stalker-search__field">
          <span>{t('stalkerSearch.source')}</span>
          <select className="kit-select" value={chosen?.id ?? ''} onChange={(event) => choose({ sourceId: event.target.value, categoryId: ALL_CATEGORIES })}>
            {sources.map((source) => <option key={source.id} value={source.id}>{source.name}</option>)}
          </select>
        </label>
        <label className="stalker-search__field">
          <span>{t('stalkerSearch.category')}</span>
          <select className="kit-select" value={categoryKnown ? state.categoryId : ALL_CATEGORIES} onChange={(event) => choose({ categoryId: event.target.value })}>
            <option value={ALL_CATEGORIES}>{t('stalkerSearch.allCategories')}</option>
            {categories.map((row) => <option key={row.category_id} value={row.category_id}>{categoryLabel(row.name)}</option>)}
          </select>
        </label>
        <input
          className="stalker-search__query"
          type="search"
          aria-label={t('stalkerSearch.query')}
          placeholder={t('stalkerSearch.query')}
          value={state.query}
          onChange={(event) => patch(type, { query: event.target.value })}
        />
        <button type="submit" className="stalker-search__button is-primary" disabled={!chosen || state.query.trim() === ''}>
          {t('stalkerSearch.search')}
        </button>
      </form>
      <SearchMessages state={state} offers={offers} />
      {rows.length > 0 && (
        <VodGrid
          className="stalker-search__grid"
          items={rows}
          getKey={(row) => String(row.series_id ?? row.stream_id)}
          renderItem={renderItem}
          cellWidth={GEOMETRY.cellWidth}
          cellHeight={ROW_HEIGHT}
          surface="stalker-server-search"
        />
      )}
      {(offers.showMore || offers.loadAll) && (
        <div className="stalker-search__more">
          {offers.showMore && (
            <button type="button" className="stalker-search__button" disabled={state.running} onClick={() => step('more')}>
              {t('stalkerSearch.showMore')}
            </button>
          )}
          {offers.loadAll && (
            <button type="button" className="stalker-search__button" onClick={() => step('all')}>
              {t('stalkerSearch.loadAll')}
            </button>
          )}
        </div>
      )}
    </div>
  );
}
