import { useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import ResultsTable from './ResultsTable.jsx';
import { TABS, visibleResults } from './results.js';

const TAB_KEYS = {
  all: 'tabAll', alive: 'tabAlive', dead: 'tabDead', geoblocked: 'tabGeoblocked', drm: 'tabDrm',
  '4k': 'tab4k', '1080p': 'tab1080p', '720p': 'tab720p', sd: 'tabSd',
};

/**
 * The results' tabs, search and table. Their choices live here, so a typed
 * letter or a picked tab draws this part again, not the whole manager.
 */
export default function ResultsPanel({ results, counts, reprobing, onPlay, onReprobe }) {
  const { t } = useTranslation('probe');
  const [tab, setTab] = useState('all');
  const [search, setSearch] = useState('');
  const [sort, setSort] = useState({ column: null, ascending: true });
  const rows = useMemo(() => visibleResults(results, { tab, search, sortColumn: sort.column, ascending: sort.ascending }),
    [results, tab, search, sort]);
  return (
    <>
      <div className="probe-filters">
        <div className="probe-tabs" role="tablist">
          {TABS.map((name) => (
            <button key={name} type="button" role="tab" aria-selected={tab === name} className={`probe-tab${tab === name ? ' is-active' : ''}`} onClick={() => setTab(name)}>
              {t(TAB_KEYS[name], { count: counts[name] })}
            </button>
          ))}
        </div>
        <input
          type="search"
          className="probe-input probe-search"
          placeholder={t('searchResults')}
          aria-label={t('searchResults')}
          value={search}
          onChange={(event) => setSearch(event.target.value)}
        />
      </div>

      <ResultsTable
        rows={rows}
        hasResults={results.length > 0}
        sort={sort}
        onSort={(column) => setSort((current) => (current.column === column
          ? { column, ascending: !current.ascending } : { column, ascending: true }))}
        reprobing={reprobing}
        onPlay={onPlay}
        onReprobe={onReprobe}
      />
    </>
  );
}
