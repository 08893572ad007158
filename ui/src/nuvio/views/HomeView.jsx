import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useShallow } from 'zustand/react/shallow';
import { useSettingsStore } from '../../settings/store.js';
import { useUIStore } from '../../uiState/uiStore.js';
import { CatalogRow, CollectionRow, Picture } from './Cards.jsx';
import ContinueWatching from './ContinueWatching.jsx';
import FolderView from './FolderView.jsx';
import { loadNuvioHero } from './hero.js';
import { filterRows, resolveHomeRows } from './homeRows.js';
import { HERO_CHANGED_EVENT, readHeroSources } from './localKeys.js';
import { listOr, useNuvioPage } from './pageContext.js';

export const HERO_ROTATE_MS = 10_000;

/** The rotating banner over home. */
function Hero({ collections, disabledCollections }) {
  const { t } = useTranslation('nuvio');
  const { services, addons, openItem } = useNuvioPage();
  const [items, setItems] = useState([]);
  const [at, setAt] = useState(0);
  const [hovered, setHovered] = useState(false);
  const [reloads, setReloads] = useState(0);
  const library = listOr(services.useLibraryStore((s) => s.items));
  useEffect(() => {
    const again = () => setReloads((count) => count + 1);
    window.addEventListener(HERO_CHANGED_EVENT, again);
    return () => window.removeEventListener(HERO_CHANGED_EVENT, again);
  }, []);
  useEffect(() => {
    let live = true;
    loadNuvioHero({ sources: readHeroSources(), addons, collections, disabledCollections })
      .then((list) => live && (setItems(list), setAt(0)))
      .catch(() => live && setItems([]));
    return () => {
      live = false;
    };
  }, [addons, collections, disabledCollections, reloads]);
  useEffect(() => {
    if (items.length < 2 || hovered) return undefined;
    const timer = setInterval(() => setAt((index) => (index + 1) % items.length), HERO_ROTATE_MS);
    return () => clearInterval(timer);
  }, [items.length, hovered]);
  const item = items[at];
  if (!item) return null;
  const saved = library.some((entry) => String(entry.content_id) === String(item.id));
  return (
    <section className="nuvio-hero" onMouseEnter={() => setHovered(true)} onMouseLeave={() => setHovered(false)} aria-label={item.name}>
      <div className="nuvio-hero__backdrop" aria-hidden="true"><Picture key={item.id} src={item.background || item.poster} /></div>
      <div className="nuvio-hero__content">
        <h2>{item.name}</h2>
        <div className="nuvio-facts">
          {item.imdbRating && <span>{`★ ${item.imdbRating}`}</span>}
          {item.releaseInfo && <span>{item.releaseInfo}</span>}
        </div>
        {item.description && <p className="nuvio-hero__description">{item.description}</p>}
        <div className="nuvio-hero__buttons">
          <button type="button" className="nuvio-button is-primary" onClick={() => openItem(item)}>{t('home.hero.watchNow')}</button>
          <button type="button" className="nuvio-button" aria-pressed={saved} disabled={saved}
            onClick={() => Promise.resolve(services.useLibraryStore.getState().addToLibrary?.(item)).catch(() => {})}>
            {saved ? t('home.hero.inLibrary') : t('home.hero.addToLibrary')}
          </button>
        </div>
        {items.length > 1 && (
          <div className="nuvio-hero__dots">
            {items.map((entry, index) => (
              <button key={`${entry.type}:${entry.id}`} type="button" className={index === at ? 'is-active' : ''}
                aria-label={t('home.hero.slide', { number: index + 1 })} onClick={() => setAt(index)} />
            ))}
          </div>
        )}
      </div>
    </section>
  );
}

/**
 * Home: the filter box, the hero, continue watching, the streaming
 * platforms, the Trakt rows and the layout's rows; an open folder replaces it.
 */
export default function HomeView() {
  const { t } = useTranslation('nuvio');
  const { services, addons, slots, openItem } = useNuvioPage();
  const collections = listOr(services.useCollectionStore((s) => s.collections));
  const layout = services.useAuthStore((s) => s.homeCatalogSettings ?? null);
  const folder = useUIStore(useShallow((s) => ({ folder: s.nuvioSelectedFolder, title: s.nuvioSelectedFolderCollectionTitle })));
  const settings = useSettingsStore(useShallow((s) => ({
    traktBefore: s.traktNuvioCatalogsBeforeAddon !== false,
    platforms: Boolean(String(s.tmdbApiKey ?? '').trim()) && s.streamingNuvioCatalogsEnabled !== false
      && (s.enabledStreamingServices?.length ?? 0) > 0,
  })));
  const [filter, setFilter] = useState('');
  const rows = useMemo(() => resolveHomeRows({ collections, addons, layout, t }), [collections, addons, layout, t]);
  const disabledCollections = useMemo(() => new Set(listOr(layout?.items)
    .filter((item) => (item.is_collection ?? item.isCollection) && item.enabled === false)
    .map((item) => String(item.collection_id ?? item.collectionId))), [layout]);
  const shown = filterRows(rows, filter);
  const openFolder = (entry, collection) => {
    useUIStore.setState({ nuvioSelectedFolder: entry, nuvioSelectedFolderCollectionTitle: collection?.title ?? '' });
  };
  if (folder.folder) return <FolderView folder={folder.folder} collectionTitle={folder.title} />;
  const traktRows = slots.TraktRows ? <slots.TraktRows filter={filter} /> : null;
  const landscape = Boolean(layout?.landscape_posters);
  return (
    <div className="nuvio-home">
      <input className="nuvio-filter" type="search" value={filter} placeholder={t('home.filter')} aria-label={t('home.filter')}
        onChange={(event) => setFilter(event.target.value)} />
      <Hero collections={collections} disabledCollections={disabledCollections} />
      <ContinueWatching filter={filter} />
      {settings.platforms && slots.ServiceRail && <slots.ServiceRail onOpenItem={openItem} pageSelector=".nuvio-page" />}
      {settings.traktBefore && traktRows}
      {shown.map((row) => (row.kind === 'collection'
        ? <CollectionRow key={row.key} row={row} onOpenFolder={openFolder} />
        : <CatalogRow key={row.key} row={row} landscape={landscape} />))}
      {!settings.traktBefore && traktRows}
      {shown.length === 0 && (
        <p className="nuvio-empty">{filter.trim() ? t('home.noMatch') : t('home.noCatalogs')}</p>
      )}
    </div>
  );
}
