import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useShallow } from 'zustand/react/shallow';
import { useUIStore } from '../../uiState/uiStore.js';
import {
  PAGE_ITEMS, addonName, capitalize, catalogsOfType, discoverKey, discoverTypes, genreOptions,
} from './catalogs.js';
import MetaCard from './MetaCard.jsx';
import { INITIAL_PAGES, appendPage, failPage } from './paging.js';
import { useStremioPage } from './pageContext.js';
import { fetchCatalog } from './services.js';
import { useSentinel } from './visibility.js';

export const DISCOVER_DELAY_MS = 150;
export const TRAKT_TYPE = '__trakt__';

/** "Series" for series, else the type with a capital and an "s". */
export function typeOptionLabel(t, type) {
  return type === 'series' ? t('page.discover.seriesType') : t('page.discover.pluralType', { type: capitalize(type) });
}

/** One catalog's titles in pages of 50, the next page asked when the end of the list comes near. */
function useCatalogPages(addon, type, catalogId, genre) {
  const [pages, setPages] = useState(INITIAL_PAGES);
  const [loading, setLoading] = useState(false);
  const request = useRef({ key: null, busy: false, pages: INITIAL_PAGES });
  const key = addon ? JSON.stringify([addon.baseUrl, type, catalogId, genre]) : null;

  const load = useCallback((current, requestKey) => {
    const state = request.current;
    if (!addon || state.busy || current.done || state.key !== requestKey) return;
    state.busy = true;
    setLoading(true);
    const extra = { genre: genre ?? '', skip: current.items.length, limit: PAGE_ITEMS };
    Promise.resolve()
      .then(() => fetchCatalog(addon.baseUrl, type, catalogId, extra))
      .then((result) => appendPage(current, result?.metas))
      .catch(() => failPage(current))
      .then((next) => {
        if (request.current.key !== requestKey) return;
        request.current = { key: requestKey, busy: false, pages: next };
        setPages(next);
        setLoading(false);
      });
  }, [addon, type, catalogId, genre]);

  useEffect(() => {
    request.current = { key, busy: false, pages: INITIAL_PAGES };
    setPages(INITIAL_PAGES);
    if (!key) return undefined;
    setLoading(true);
    const timer = setTimeout(() => load(INITIAL_PAGES, key), DISCOVER_DELAY_MS);
    return () => clearTimeout(timer);
  }, [key, load]);

  const more = useCallback(() => {
    const { pages: current, key: requestKey } = request.current;
    if (current.items.length > 0) load(current, requestKey);
  }, [load]);
  return { ...pages, loading, more };
}

/** Discover: one addon catalog, chosen by type and catalog, with a genre filter and endless pages. */
export default function DiscoverView() {
  const { t } = useTranslation('stremio');
  const { addons, openItem, scrollRef, slots } = useStremioPage();
  const selection = useUIStore(useShallow((s) => ({
    addonId: s.stremioSelectedAddonId, catalogId: s.stremioSelectedCatalogId, type: s.stremioSelectedCatalogType,
  })));
  const [genre, setGenre] = useState('');
  const sentinel = useRef(null);
  const types = useMemo(() => discoverTypes(addons), [addons]);
  const ofType = useMemo(() => catalogsOfType(addons, selection.type), [addons, selection.type]);
  const row = ofType.find((entry) => entry.addon.id === selection.addonId && entry.catalog.id === selection.catalogId) ?? null;
  const genres = genreOptions(row?.catalog);
  const shownGenre = genres.includes(genre) ? genre : '';
  const pages = useCatalogPages(row?.addon ?? null, selection.type, selection.catalogId, shownGenre || null);
  const scrollKey = row ? discoverKey(row.addon.id, selection.type, selection.catalogId) : null;

  const select = (entry) => useUIStore.setState({
    stremioSelectedAddonId: entry.addon.id, stremioSelectedCatalogId: entry.catalog.id, stremioSelectedCatalogType: entry.catalog.type,
  });
  const chooseType = (type) => {
    if (type === TRAKT_TYPE) {
      slots.trakt?.openFirst?.();
      return;
    }
    const first = catalogsOfType(addons, type)[0];
    if (first) select(first);
  };
  const back = () => useUIStore.setState({
    stremioSelectedAddonId: null, stremioSelectedCatalogId: null, stremioSelectedCatalogType: null,
  });

  // The offset comes back once, after the first page of the catalog.
  const restored = useRef(null);
  const hasItems = pages.items.length > 0;
  useEffect(() => {
    const box = scrollRef.current;
    if (!box || !scrollKey || !hasItems || restored.current === scrollKey) return;
    restored.current = scrollKey;
    const saved = useUIStore.getState().stremioCatalogScrollPositions[scrollKey];
    if (saved) box.scrollTop = saved;
  }, [scrollRef, scrollKey, hasItems]);
  useEffect(() => {
    const box = scrollRef.current;
    if (!box || !scrollKey) return undefined;
    const onScroll = () => useUIStore.getState().setStremioCatalogScrollPosition(scrollKey, box.scrollTop);
    box.addEventListener('scroll', onScroll, { passive: true });
    return () => box.removeEventListener('scroll', onScroll);
  }, [scrollRef, scrollKey]);

  useSentinel(sentinel, scrollRef, pages.more, { active: hasItems && !pages.done, version: pages.items.length });

  return (
    <div className="strem-discover">
      <div className="strem-toolbar">
        <button type="button" className="strem-button" onClick={back}>{t('page.discover.back')}</button>
        <select aria-label={t('page.discover.type')} value={selection.type ?? ''} onChange={(event) => chooseType(event.target.value)}>
          {types.map((type) => <option key={type} value={type}>{typeOptionLabel(t, type)}</option>)}
          {slots.trakt && <option value={TRAKT_TYPE}>{t('page.discover.trakt')}</option>}
        </select>
        <select
          aria-label={t('page.discover.catalog')}
          value={row ? row.key : ''}
          onChange={(event) => {
            const entry = ofType.find((candidate) => candidate.key === event.target.value);
            if (entry) select(entry);
          }}
        >
          {ofType.map((entry) => (
            <option key={entry.key} value={entry.key}>
              {t('page.discover.catalogOption', { addon: addonName(entry.addon), catalog: entry.catalog.name || entry.catalog.id })}
            </option>
          ))}
        </select>
        {genres.length > 0 && (
          <select aria-label={t('page.discover.genre')} value={shownGenre} onChange={(event) => setGenre(event.target.value)}>
            <option value="">{t('page.discover.allGenres')}</option>
            {genres.map((name) => <option key={name} value={name}>{name}</option>)}
          </select>
        )}
      </div>
      {pages.failed && <p className="strem-empty">{t('page.discover.failed')}</p>}
      <div className="strem-grid">
        {pages.items.map((meta) => <MetaCard key={`${meta.type}:${meta.id}`} meta={meta} onOpen={openItem} />)}
      </div>
      {pages.loading && <div className="strem-loading" role="status"><span className="strem-spinner" />{t('page.loading')}</div>}
      <div ref={sentinel} className="strem-sentinel" aria-hidden="true" />
    </div>
  );
}
