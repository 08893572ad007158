import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { addonMatchesReference, fetchCatalog, findSourceAddon } from '../../addons/index.js';
import { useSettingsStore } from '../../settings/store.js';
import { useUIStore } from '../../uiState/uiStore.js';
import { MetaCard, Picture } from './Cards.jsx';
import { folderSources } from './hero.js';
import { useNuvioPage } from './pageContext.js';
import { fetchTmdbSourceItems } from './tmdbSource.js';

export const FOLDER_PAGE = 100;
const SENTINEL_MARGIN = '600px';

const typeWord = (type, t) => (type === 'series' || type === 'tv' ? t('home.folder.series') : t('home.folder.movie'));

/** A source tab's label. */
export function sourceLabel(source, index, addons, t) {
  const provider = source.provider ?? 'addon';
  let label;
  if (provider === 'tmdb') label = `TMDB - ${source.title || t('home.folder.discover')}`;
  else if (provider === 'trakt') label = `Trakt - ${source.title || t('home.folder.list')}`;
  else {
    const addon = findSourceAddon(source, addons);
    const catalog = (addon?.manifest?.catalogs ?? []).find((entry) => entry.id === source.catalogId);
    label = catalog?.name || source.catalogId || addon?.manifest?.name || t('home.folder.source', { number: index + 1 });
  }
  return `${label} (${typeWord(source.type ?? source.mediaType, t)})${source.genre ? ` · ${source.genre}` : ''}`;
}

/** One page of a source's titles, or an error text that explains why there are none. */
export async function folderPage(source, addons, skip, { t, tmdbKey }) {
  const provider = source.provider ?? 'addon';
  if (provider === 'tmdb') return { items: await fetchTmdbSourceItems(source, tmdbKey, { limit: FOLDER_PAGE, skip }) };
  if (provider === 'trakt') return { items: [] };
  if (provider !== 'addon') return { error: t('home.folder.providerNotRecognized', { provider }) };
  const addon = findSourceAddon(source, addons);
  if (!addon) {
    const direct = addons.find((entry) => addonMatchesReference(source.addonId, entry));
    if (!direct) return { error: t('home.folder.addonNotFound', { reference: source.addonId || source.catalogId || 'unknown' }) };
  }
  const type = source.type === 'tv' ? 'series' : source.type || 'movie';
  const wanted = String(source.catalogId ?? '');
  const serving = addon ?? addons.find((entry) => addonMatchesReference(source.addonId, entry));
  const catalogs = (serving?.manifest?.catalogs ?? []).filter((entry) => entry.type === type || (type === 'series' && entry.type === 'tv'));
  const catalog = catalogs.find((entry) => entry.id === wanted || entry.id === wanted.split(',')[0]);
  if (!catalog) {
    return {
      error: t('home.folder.catalogNotFoundInAddon', {
        catalog: wanted, addon: serving?.manifest?.name ?? '',
        matches: addons.filter((entry) => addonMatchesReference(source.addonId, entry)).map((entry) => entry.manifest?.name).join(', '),
        ids: catalogs.map((entry) => `"${entry.id}"`).join(', ') || 'none',
      }),
    };
  }
  const extra = { limit: FOLDER_PAGE };
  if (skip > 0) extra.skip = skip;
  if (source.genre && source.genre !== 'none') extra.genre = source.genre;
  const answer = await fetchCatalog(serving.baseUrl, catalog.type, catalog.id, extra);
  return { items: answer?.metas ?? [] };
}

/** A collection folder: a banner, a tab per source and its titles, loaded 100 at a time while scrolling. */
export default function FolderView({ folder, collectionTitle }) {
  const { t } = useTranslation('nuvio');
  const { addons } = useNuvioPage();
  const tmdbKey = useSettingsStore((s) => s.tmdbApiKey);
  const sources = folderSources(folder);
  const [tab, setTab] = useState(0);
  const [state, setState] = useState({ items: [], loading: true, done: false, error: null });
  const sentinel = useRef(null);
  const source = sources[tab];
  const latest = useRef({});
  latest.current = { state, source, addons, tmdbKey };

  const loadMore = useCallback(async (first) => {
    const now = latest.current;
    if (!now.source) return;
    const skip = first ? 0 : now.state.items.length;
    setState((old) => ({ ...(first ? { items: [], done: false, error: null } : old), loading: true }));
    try {
      const page = await folderPage(now.source, now.addons, skip, { t, tmdbKey: now.tmdbKey });
      if (latest.current.source !== now.source) return;
      if (page.error) return setState({ items: [], loading: false, done: true, error: page.error });
      const items = page.items ?? [];
      return setState((old) => ({ items: first ? items : [...old.items, ...items], loading: false, done: items.length === 0, error: null }));
    } catch {
      return setState((old) => (first ? { items: [], loading: false, done: true, error: t('home.folder.failed') } : { ...old, loading: false, done: true }));
    }
  }, [t]);
  useEffect(() => {
    loadMore(true);
  }, [tab, loadMore]);
  useEffect(() => {
    const node = sentinel.current;
    if (!node || typeof IntersectionObserver === 'undefined') return undefined;
    const observer = new IntersectionObserver((seen) => {
      const { state: now } = latest.current;
      if (seen.some((entry) => entry.isIntersecting) && !now.loading && !now.done) loadMore(false);
    }, { rootMargin: SENTINEL_MARGIN });
    observer.observe(node);
    return () => observer.disconnect();
  }, [loadMore, state.items.length]);

  const close = () => useUIStore.setState({ nuvioSelectedFolder: null, nuvioSelectedFolderCollectionTitle: '' });
  let body;
  if (!source) body = <p className="nuvio-empty">{t('home.folder.noSource')}</p>;
  else if (state.error) body = <p className="nuvio-empty">{state.error}</p>;
  else if (!state.loading && state.items.length === 0) body = <p className="nuvio-empty">{t('home.folder.noItems')}</p>;
  else body = <div className="nuvio-grid">{state.items.map((item) => <MetaCard key={`${item.type}:${item.id}`} item={item} />)}</div>;
  return (
    <div className="nuvio-folder">
      <div className="nuvio-folder__banner">
        <Picture src={folder.heroBackdropUrl || folder.coverImageUrl} />
        <div className="nuvio-folder__titles">
          <button type="button" className="nuvio-link" onClick={close}>{t('home.folder.back')}</button>
          {collectionTitle && <span className="nuvio-muted">{collectionTitle}</span>}
          <h2>{folder.title}</h2>
        </div>
      </div>
      {sources.length > 1 && (
        <div className="nuvio-chips" role="tablist">
          {sources.map((entry, index) => (
            <button key={index} type="button" role="tab" aria-selected={index === tab} className={`nuvio-chip${index === tab ? ' is-active' : ''}`}
              onClick={() => setTab(index)}>
              {sourceLabel(entry, index, addons, t)}
            </button>
          ))}
        </div>
      )}
      {body}
      <div ref={sentinel} className="nuvio-sentinel" />
    </div>
  );
}
