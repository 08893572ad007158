import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useUIStore } from '../../uiState/uiStore.js';
import { ROW_ITEMS, addonName, searchCatalogs } from './catalogs.js';
import { useRowTitle } from './HomeView.jsx';
import MetaCard from './MetaCard.jsx';
import Row from './Row.jsx';
import { uniqueMetas } from './paging.js';
import { useStremioPage } from './pageContext.js';
import { fetchCatalog } from './services.js';

export const MIN_QUERY = 2;

/**
 * Every searchable catalog asked at once; answers of an older query are
 * dropped. Gives {results: key -> metas, pending: the catalogs not answered yet}.
 */
function useSearch(catalogs, query) {
  const [state, setState] = useState({ query: null, results: {}, pending: [] });
  useEffect(() => {
    if (query.length < MIN_QUERY) return undefined;
    let live = true;
    setState({ query, results: {}, pending: catalogs.map((entry) => entry.key) });
    for (const entry of catalogs) {
      Promise.resolve()
        .then(() => fetchCatalog(entry.addon.baseUrl, entry.catalog.type, entry.catalog.id, { search: query }))
        .then((result) => uniqueMetas(result?.metas))
        .catch(() => [])
        .then((metas) => {
          if (!live) return;
          setState((current) => (current.query !== query ? current : {
            query,
            results: { ...current.results, [entry.key]: metas },
            pending: current.pending.filter((key) => key !== entry.key),
          }));
        });
    }
    return () => {
      live = false;
    };
  }, [catalogs, query]);
  return state.query === query ? state : { results: {}, pending: catalogs.map((entry) => entry.key) };
}

function ResultRow({ entry, title, metas }) {
  const { t } = useTranslation('stremio');
  const { openItem } = useStremioPage();
  const [expanded, setExpanded] = useState(false);
  const card = (meta) => <MetaCard key={`${meta.type}:${meta.id}`} meta={meta} onOpen={openItem} />;
  const toggle = metas.length > ROW_ITEMS && (
    <button type="button" className="strem-link" onClick={() => setExpanded((open) => !open)}>
      {expanded ? t('page.search.collapse') : t('page.search.seeAll', { count: metas.length })}
    </button>
  );
  if (expanded) {
    return (
      <section className="strem-row" aria-label={title} data-key={entry.key}>
        <header className="strem-row__header"><h3>{title}</h3><div className="strem-row__actions">{toggle}</div></header>
        <div className="strem-grid">{metas.map(card)}</div>
      </section>
    );
  }
  return <Row title={title} items={metas.slice(0, ROW_ITEMS)} actions={toggle}>{card}</Row>;
}

/** Search over every catalog of the enabled addons that takes a search text. */
export default function SearchView() {
  const { t } = useTranslation('stremio');
  const { addons } = useStremioPage();
  const rowTitle = useRowTitle();
  const query = useUIStore((s) => s.stremioSearchQuery).trim();
  const catalogs = useMemo(() => searchCatalogs(addons), [addons]);
  const { results, pending } = useSearch(catalogs, query);
  if (query.length < MIN_QUERY) return <p className="strem-empty">{t('page.search.tooShort')}</p>;
  const waiting = catalogs.filter((entry) => pending.includes(entry.key));
  const found = catalogs.filter((entry) => (results[entry.key] ?? []).length > 0);
  return (
    <div className="strem-search">
      {waiting.length > 0 && (
        <div className="strem-loading" role="status">
          <span className="strem-spinner" />
          {t('page.search.searching', {
            addons: waiting.map((entry) => t('page.search.pendingCatalog', { addon: addonName(entry.addon), type: entry.catalog.type })).join(', '),
          })}
        </div>
      )}
      {found.map((entry) => <ResultRow key={entry.key} entry={entry} title={rowTitle(entry)} metas={results[entry.key]} />)}
      {waiting.length === 0 && found.length === 0 && <p className="strem-empty">{t('page.search.noResults')}</p>}
    </div>
  );
}
