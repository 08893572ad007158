// Writing a saved backup's customisations back inside SQLite: the statements
// read the backup where it is stored (the prefs row, bound as $1), so none of
// it crosses the bridge, and each list is one UPDATE whatever its length.
// Pure text building, so the benchmark can run the very same statements.

/**
 * A saved list's restore: the table, the key its entries are found by, and the
 * columns written back. Flags were saved as true or false and are stored as 1
 * and 0; filter words come back as the JSON text they were saved as. A saved
 * null was no customisation and leaves the column alone.
 */
const restoreOf = (table, keyColumn, columns) => ({
  table,
  keyColumn,
  fields: columns.map((column) => (column.startsWith('flag:') ? { column: column.slice(5), flag: true } : { column })),
});

export const CHANNEL_RESTORE = restoreOf('channels', 'stream_id', [
  'flag:enabled',
  'flag:is_favorite',
  'alias',
  'fav_order',
  'display_order',
]);

export const CATEGORY_RESTORE = restoreOf('categories', 'category_id', [
  'flag:enabled',
  'alias',
  'display_order',
  'filter_words',
  'folder_id',
]);

export const VOD_CATEGORY_RESTORE = restoreOf('vodCategories', 'category_id', ['flag:enabled', 'display_order']);

const savedEntries = (list) => `json_each((SELECT value FROM prefs WHERE key = $1), '$.${list}') AS entry`;
const saved = (name) => `json_extract(entry.value, '$.${name}')`;
const rowExists = ({ table, keyColumn }) => `EXISTS (SELECT 1 FROM ${table} WHERE ${keyColumn} = ${saved(keyColumn)})`;

/** Counts a list's entries whose row is `back` and those still `waiting` for it; entries without a key are neither. */
export function restoreCountSql(list, shape) {
  return (
    `SELECT coalesce(sum(found), 0) AS back, coalesce(sum(1 - found), 0) AS waiting FROM ` +
    `(SELECT ${rowExists(shape)} AS found FROM ${savedEntries(list)} WHERE ${saved(shape.keyColumn)} IS NOT NULL)`
  );
}

/** Writes a list's saved columns onto the rows that exist again. */
export function restoreUpdateSql(list, { table, keyColumn, fields }) {
  const picked = fields.map(({ column }, i) => `${saved(column)} AS v${i}`);
  const sets = fields.map(({ column, flag }, i) => {
    const value = `restored.v${i}`;
    const kept = `${table}.${column}`;
    return flag
      ? `${column} = CASE WHEN ${value} IS NULL THEN ${kept} WHEN ${value} THEN 1 ELSE 0 END`
      : `${column} = coalesce(${value}, ${kept})`;
  });
  return (
    `UPDATE ${table} SET ${sets.join(', ')} ` +
    `FROM (SELECT ${saved(keyColumn)} AS saved_key, ${picked.join(', ')} FROM ${savedEntries(list)}) AS restored ` +
    `WHERE ${table}.${keyColumn} = restored.saved_key`
  );
}

/** Leaves in the backup only the entries whose row is not back yet. */
export function keepWaitingSql(lists) {
  const members = lists.map(
    ({ list, restore }) =>
      // json() again: a subquery's answer loses its JSON type and would be stored as a string.
      `'${list}', json((SELECT json_group_array(json(entry.value)) FROM ${savedEntries(list)} ` +
      `WHERE ${saved(restore.keyColumn)} IS NOT NULL AND NOT ${rowExists(restore)}))`,
  );
  return `UPDATE prefs SET value = json_object(${members.join(', ')}) WHERE key = $1`;
}
