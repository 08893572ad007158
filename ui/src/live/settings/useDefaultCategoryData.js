import { useCategoriesBySource, useSourceNames } from '../../epg/index.js';
import { db } from '../../library/index.js';
import { useLiveQuery } from '../../library/useLiveQuery.js';

const NONE = [];

/** What the default-category picker offers: the categories by source, the custom groups and the source names. */
export function useDefaultCategoryData() {
  const grouped = useCategoriesBySource();
  const sourceNames = useSourceNames();
  const customGroups = useLiveQuery(
    () => db.query('SELECT group_id, name FROM custom_groups ORDER BY display_order'),
    ['defaultCategoryGroups'], NONE, 0, 'custom_groups',
  );
  return { grouped: grouped ?? NONE, customGroups: customGroups ?? NONE, sourceNames };
}
