// Batch updates of many rows by key: one UPDATE per chunk, each changed column
// set by a CASE over the key. Pure text building, so the benchmark can run the
// very same statements through the sqlite3 tool.

import { chunk, placeholders } from '../sqlText.js';

/** Values bound per batch statement, at most. */
export const BATCH_PARAMETER_BUDGET = 900;

/**
 * Items per statement when k columns may be set: each item binds a key and a
 * value per column and its key once more in the IN list.
 */
export function batchChunkSize(fieldCount, extraParameters = 0) {
  const budget = BATCH_PARAMETER_BUDGET - extraParameters;
  return Math.max(1, Math.floor(budget / (2 * fieldCount + 1)));
}

const defines = (item, field, skipNull) => item[field.from] !== undefined && !(skipNull && item[field.from] === null);

/**
 * The statements of one batch update.
 *
 * - `fields`: [{ from, column, write? }]: the item property, the column it
 *   sets, and how a value is stored (as it is when no `write`).
 * - `keyFrom`: the item property holding the row's key in `keyColumn`.
 * - `where`, `whereValues`: an extra condition every statement carries.
 * - `skipNull`: a null property leaves the column alone too.
 *
 * An item leaves a column alone when its property is undefined. A chunk with
 * nothing to set gives no statement. Answers [{ sql, values, items }].
 */
export function caseUpdateStatements({
  table,
  keyColumn,
  keyFrom,
  fields,
  items,
  where = null,
  whereValues = [],
  skipNull = false,
}) {
  const present = fields.filter((field) => items.some((item) => defines(item, field, skipNull)));
  const size = batchChunkSize(present.length, whereValues.length);
  const statements = [];
  for (const piece of chunk(items, size)) {
    const sets = [];
    const values = [];
    for (const field of present) {
      const setting = piece.filter((item) => defines(item, field, skipNull));
      if (setting.length === 0) continue;
      for (const item of setting) {
        const value = item[field.from];
        values.push(item[keyFrom], field.write ? field.write(value) : value);
      }
      const pairs = new Array(setting.length).fill('WHEN ? THEN ?').join(' ');
      sets.push(`${field.column} = CASE ${keyColumn} ${pairs} ELSE ${field.column} END`);
    }
    if (sets.length === 0) continue;
    const condition = where ? `${where} AND ` : '';
    values.push(...whereValues, ...piece.map((item) => item[keyFrom]));
    statements.push({
      sql: `UPDATE ${table} SET ${sets.join(', ')} WHERE ${condition}${keyColumn} IN (${placeholders(piece.length)})`,
      values,
      items: piece.length,
    });
  }
  return statements;
}

const asFlag = (value) => (value ? 1 : 0);
/** An empty or absent name or id is none: the column is cleared. */
export const emptyAsNull = (value) => (value === undefined || value === '' ? null : value);

/** The page's channel batch items: { streamId, enabled?, displayOrder?, favOrder?, alias? }. */
export const CHANNEL_BATCH = {
  table: 'channels',
  keyColumn: 'stream_id',
  keyFrom: 'streamId',
  fields: [
    { from: 'enabled', column: 'enabled', write: asFlag },
    { from: 'displayOrder', column: 'display_order' },
    { from: 'favOrder', column: 'fav_order' },
    { from: 'alias', column: 'alias', write: emptyAsNull },
  ],
};

/** The page's category batch items: { categoryId, enabled?, displayOrder?, folderId?, alias? }. */
export const CATEGORY_BATCH = {
  table: 'categories',
  keyColumn: 'category_id',
  keyFrom: 'categoryId',
  fields: [
    { from: 'enabled', column: 'enabled', write: asFlag },
    { from: 'displayOrder', column: 'display_order' },
    { from: 'folderId', column: 'folder_id', write: emptyAsNull },
    { from: 'alias', column: 'alias', write: emptyAsNull },
  ],
};

/** On-demand category batch items: { categoryId, enabled?, displayOrder? }; nothing else of the row is touched. */
export const VOD_CATEGORY_BATCH = {
  table: 'vodCategories',
  keyColumn: 'category_id',
  keyFrom: 'categoryId',
  fields: [
    { from: 'enabled', column: 'enabled', write: asFlag },
    { from: 'displayOrder', column: 'display_order' },
  ],
};

export const FAILOVER_PRIORITY_BATCH = {
  table: 'failover_group_members',
  keyColumn: 'id',
  keyFrom: 'id',
  fields: [{ from: 'priority', column: 'priority' }],
};

export const CUSTOM_GROUP_ORDER_BATCH = {
  table: 'custom_group_channels',
  keyColumn: 'id',
  keyFrom: 'id',
  fields: [{ from: 'displayOrder', column: 'display_order' }],
};
