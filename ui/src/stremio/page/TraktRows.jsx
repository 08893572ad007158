import { useEffect, useMemo, useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { useSettingsStore } from '../../settings/store.js';
import { useUIStore } from '../../uiState/uiStore.js';
import { filterRows } from './catalogs.js';
import MetaCard from './MetaCard.jsx';
import Row from './Row.jsx';
import { useStremioPage } from './pageContext.js';

function TraktRow({ row, title, fetchRow, refresh }) {
  const { openItem } = useStremioPage();
  const [page, setPage] = useState({ key: null, items: [] });
  useEffect(() => {
    let current = true;
    Promise.resolve()
      .then(() => fetchRow(row))
      .catch(() => null)
      .then((answer) => {
        if (current) setPage({ key: row.key, items: Array.isArray(answer?.items) ? answer.items : [] });
      });
    return () => { current = false; };
  }, [fetchRow, row, refresh]);
  const loading = page.key !== row.key;
  return (
    <Row title={title} items={loading ? [] : page.items} loading={loading} scrollKey={`trakt-${row.key}`}>
      {(item) => (
        <MetaCard key={`${item.type}:${item.id}`} meta={item} onOpen={openItem}
          percent={typeof item.progress === 'number' ? item.progress : undefined} />
      )}
    </Row>
  );
}

/**
 * Home's Trakt rows over the Trakt catalogues: `fields` names the four
 * settings of this page's choices, `rowsOf(choices)` the enabled rows in
 * order ({key, kind, list}), `fetchRow(row)` a row's first page ({items}),
 * and `useTitle()` -> (row) -> its title. Rows reload when a choice changes.
 */
export function createTraktRows({ fields, rowsOf, fetchRow, useTitle }) {
  return function TraktRows({ filter = '' }) {
    const stored = useSettingsStore(useShallow((state) => ({
      linked: Boolean(state.traktEnabled && state.traktAccessToken),
      ...Object.fromEntries(fields.map((key) => [key, state[key]])),
    })));
    const refresh = useUIStore((state) => state.traktCatalogRefreshToken);
    const titleOf = useTitle();
    const rows = useMemo(() => (stored.linked ? rowsOf(stored) : []), [stored]);
    if (rows.length === 0) return null;
    return filterRows(rows, filter, titleOf).map((row) => (
      <TraktRow key={row.key} row={row} title={titleOf(row)} fetchRow={fetchRow} refresh={refresh} />
    ));
  };
}
