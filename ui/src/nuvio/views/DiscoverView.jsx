import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { fetchCatalog } from '../../addons/index.js';
import { MetaCard, Row } from './Cards.jsx';
import { catalogsOfType, discoverCatalogs, discoverTypes, genreOptions, nextSkip, searchableCatalogs } from './discover.js';
import { typeLabel } from './homeRows.js';
import { useNuvioPage } from './pageContext.js';

export const SEARCH_DELAY_MS = 350;
export const MIN_QUERY = 2;
const PAGE = 50;
const SEARCH_LIMIT = 20;
const SENTINEL_MARGIN = '600px';

/** Endless pages of one catalog (with `extra`) while the sentinel comes into view. */
function usePagedCatalog(entry, extra) {
  const [state, setState] = useState({ items: [], loading: false, done: false });
  const sentinel = useRef(null);
  const latest = useRef({});
  const extraKey = JSON.stringify(extra ?? {});
  latest.current = { entry, extra, state };
  const load = useCallback(async (first) => {
    const now = latest.current;
    if (!now.entry) return;
    const skip = first ? 0 : now.state.skip ?? 0;
    setState((old) => ({ ...(first ? { items: [], done: false, skip: 0 } : old), loading: true }));
    try {
      const query = { ...now.extra, limit: PAGE };
      if (skip > 0) query.skip = skip;
      const answer = await fetchCatalog(now.entry.addon.baseUrl, now.entry.catalog.type, now.entry.catalog.id, query);
      if (latest.current.entry !== now.entry) return;
      const items = answer?.metas ?? [];
      setState((old) => ({
        items: first ? items : [...old.items, ...items], loading: false, done: items.length === 0, skip: nextSkip(answer, skip, items.length),
      }));
    } catch {
      setState((old) => ({ ...old, loading: false, done: true }));
    }
  }, []);
  useEffect(() => {
    load(true);
  }, [entry?.key, extraKey, load]);
  useEffect(() => {
    const node = sentinel.current;
    if (!node || typeof IntersectionObserver === 'undefined') return undefined;
    const observer = new IntersectionObserver((seen) => {
      const now = latest.current.state;
      if (seen.some((one) => one.isIntersecting) && !now.loading && !now.done) load(false);
    }, { rootMargin: SENTINEL_MARGIN });
    observer.observe(node);
    return () => observer.disconnect();
  }, [load, state.items.length]);
  return { ...state, sentinel };
}

function Discover({ preselectKey }) {
  const { t } = useTranslation('nuvio');
  const { addons } = useNuvioPage();
  const entries = useMemo(() => discoverCatalogs(addons), [addons]);
  const types = discoverTypes(entries);
  const preset = entries.find((entry) => entry.key === preselectKey) ?? null;
  const [type, setType] = useState(() => (preset ? (preset.catalog.type === 'tv' ? 'series' : preset.catalog.type) : types[0]));
  const [catalogKey, setCatalogKey] = useState(preset?.key ?? null);
  const [genre, setGenre] = useState('');
  const ofType = catalogsOfType(entries, type ?? types[0]);
  const chosen = ofType.find((entry) => entry.key === catalogKey) ?? ofType[0] ?? null;
  const genres = genreOptions(entries, type, chosen);
  const extra = useMemo(() => (genre ? { genre } : {}), [genre]);
  const page = usePagedCatalog(chosen, extra);
  if (addons.length === 0) return <p className="nuvio-empty">{t('discover.noAddons')}</p>;
  return (
    <div className="nuvio-discover">
      <div className="nuvio-toolbar">
        <select aria-label={t('discover.type')} value={type ?? ''} onChange={(event) => { setType(event.target.value); setCatalogKey(null); setGenre(''); }}>
          {types.map((value) => <option key={value} value={value}>{typeLabel(value, t)}</option>)}
        </select>
        <select aria-label={t('discover.catalog')} value={chosen?.key ?? ''} onChange={(event) => { setCatalogKey(event.target.value); setGenre(''); }}>
          {ofType.map((entry) => <option key={entry.key} value={entry.key}>{`${entry.addon.manifest?.name ?? ''} - ${entry.catalog.name || entry.catalog.id}`}</option>)}
        </select>
        {genres.length > 0 && (
          <select aria-label={t('discover.genre')} value={genre} onChange={(event) => setGenre(event.target.value)}>
            <option value="">{t('discover.allGenres')}</option>
            {genres.map((value) => <option key={value} value={value}>{value}</option>)}
          </select>
        )}
      </div>
      {page.items.length > 0 && <div className="nuvio-grid">{page.items.map((item) => <MetaCard key={`${item.type}:${item.id}`} item={item} />)}</div>}
      {page.loading && page.items.length === 0 && <p className="nuvio-hint">{t('discover.loading')}</p>}
      {!page.loading && page.items.length === 0 && <p className="nuvio-empty">{t('discover.noItems')}</p>}
      <div ref={page.sentinel} className="nuvio-sentinel" />
    </div>
  );
}

function FullSearch({ entry, query, onBack }) {
  const { t } = useTranslation('nuvio');
  const extra = useMemo(() => ({ search: query }), [query]);
  const page = usePagedCatalog(entry, extra);
  return (
    <div className="nuvio-discover">
      <div className="nuvio-toolbar">
        <button type="button" className="nuvio-link" onClick={onBack}>{t('search.back')}</button>
        <h2>{t('search.resultsOf', { addon: entry.addon.manifest?.name ?? '', catalog: entry.catalog.name || entry.catalog.id })}</h2>
      </div>
      <div className="nuvio-grid">{page.items.map((item) => <MetaCard key={`${item.type}:${item.id}`} item={item} />)}</div>
      <div ref={page.sentinel} className="nuvio-sentinel" />
    </div>
  );
}

function Search({ query }) {
  const { t } = useTranslation('nuvio');
  const { addons } = useNuvioPage();
  const catalogs = useMemo(() => searchableCatalogs(addons), [addons]);
  const [state, setState] = useState({ query: null, rows: [], pending: 0 });
  const [full, setFull] = useState(null);
  const text = query.trim();
  useEffect(() => {
    setFull(null);
    if (text.length < MIN_QUERY || catalogs.length === 0) return undefined;
    let live = true;
    const timer = setTimeout(() => {
      setState({ query: text, rows: [], pending: catalogs.length });
      catalogs.forEach((entry) => {
        Promise.resolve()
          .then(() => fetchCatalog(entry.addon.baseUrl, entry.catalog.type, entry.catalog.id, { search: text, limit: SEARCH_LIMIT }))
          .then((answer) => answer?.metas ?? [], () => [])
          .then((items) => live && setState((old) => ({
            ...old, pending: old.pending - 1, rows: items.length ? [...old.rows, { entry, items }] : old.rows,
          })));
      });
    }, SEARCH_DELAY_MS);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [text, catalogs]);
  if (text.length < MIN_QUERY) return <p className="nuvio-hint">{t('search.minimum')}</p>;
  if (catalogs.length === 0) return <p className="nuvio-empty">{t('search.unsupported')}</p>;
  if (full) return <FullSearch entry={full} query={text} onBack={() => setFull(null)} />;
  const current = state.query === text;
  const rows = current ? [...state.rows].sort((a, b) => catalogs.indexOf(a.entry) - catalogs.indexOf(b.entry)) : [];
  return (
    <div className="nuvio-search">
      {rows.map(({ entry, items }) => (
        <Row key={entry.key} title={`${entry.addon.manifest?.name ?? ''} - ${entry.catalog.name || entry.catalog.id} (${typeLabel(entry.catalog.type, t)})`}
          onSeeAll={() => setFull(entry)}>
          {items.map((item) => <MetaCard key={`${item.type}:${item.id}`} item={item} />)}
        </Row>
      ))}
      {(!current || state.pending > 0) && <p className="nuvio-hint">{t('search.searching')}</p>}
      {current && state.pending === 0 && rows.length === 0 && <p className="nuvio-empty">{t('search.noResults')}</p>}
    </div>
  );
}

/** Discover (type, catalog and genre filters) while the quick search is empty, else the search over every searchable catalog. */
export default function DiscoverView({ query, catalogKey }) {
  if (String(query ?? '').trim() !== '') return <Search query={query} />;
  return <Discover key={catalogKey ?? ''} preselectKey={catalogKey} />;
}
