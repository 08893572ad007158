import { db } from '../library/index.js';
import { useLiveQuery } from '../library/useLiveQuery.js';

const NONE = [];
const loadGroups = () => db.query('SELECT group_id, name, display_order FROM custom_groups ORDER BY display_order');

/** The custom groups in their order, re-read when they change. */
export function useCustomGroups() {
  return useLiveQuery(loadGroups, ['custom-groups'], NONE, 0, 'custom_groups');
}
