// Reading many rows as one JSON text of value lists. Rows of named columns
// repeat every name in every row on their way over the bridge; a list of
// values per row, packed by SQLite into one text, crosses at a fraction of
// the size and is turned back into rows here.

import { quoteIdentifier } from './sqlText.js';

/**
 * The rows of `sql` (which must give a column for each of `fields`) as
 * objects of those fields. The order of the rows is not kept: callers sort.
 */
export async function selectPacked(query, sql, fields, values = []) {
  const columns = fields.map((field) => `packed.${quoteIdentifier(field)}`).join(', ');
  const [row] = await query(`SELECT json_group_array(json_array(${columns})) AS list FROM (${sql}) AS packed`, values);
  const list = row?.list ? JSON.parse(row.list) : [];
  return list.map((entry) => {
    const item = {};
    for (let i = 0; i < fields.length; i += 1) item[fields[i]] = entry[i];
    return item;
  });
}
