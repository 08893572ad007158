// What a home page needs for its Trakt rows: the settings of its choices, the
// enabled rows in order, a row's first page and its title.
import { useTranslation } from 'react-i18next';
import { PAGE_FIELDS, arrangeRows, readChoices } from './catalogChoices.js';
import { getTraktCatalogs } from './services.js';

function useTraktRowTitle() {
  const { t } = useTranslation('settings');
  return (row) => (row.kind === 'list' ? row.list.name : t(`traktCatalogs.types.${row.key}.label`));
}

/** The Trakt rows of the home page "stremio" or "nuvio". */
export function traktHomeRows(page, catalogs = getTraktCatalogs) {
  return {
    fields: Object.values(PAGE_FIELDS[page]),
    rowsOf: (stored) => arrangeRows(readChoices(stored, page)).enabled,
    fetchRow: (row) => (row.kind === 'list'
      ? catalogs().fetchTraktListCatalog(row.list.id)
      : catalogs().fetchTraktCatalog(row.key)),
    useTitle: useTraktRowTitle,
  };
}
