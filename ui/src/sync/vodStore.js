// The on-demand tables' multi-row writes on the page's connection, each
// group of statements one transaction.

import { pluginBulkPut } from '../library/bulk.js';
import { IDS_PER_STATEMENT, chunk, placeholders } from '../library/sqlText.js';

/** Deletes rows of `table` whose `key` is in `ids`, inside the running statement group. */
export async function deleteIn(db, table, key, ids) {
  let deleted = 0;
  for (const piece of chunk(ids, IDS_PER_STATEMENT)) {
    const result = await db.execute(`DELETE FROM ${table} WHERE ${key} IN (${placeholders(piece.length)})`, piece);
    deleted += Number(result?.rowsAffected ?? 0);
  }
  return deleted;
}

/** Upserts rows into a library table object, inside the running statement group. */
export const putRows = (db, table, rows) => (rows.length > 0 ? pluginBulkPut(db, table, rows) : undefined);

/** Runs `work` as one transaction of the library. */
export const inTransaction = (db, work) => db.transaction('rw', [], work);

/** Deletes series with their episodes (episodes first), in one transaction. */
export function deleteSeriesWithEpisodes(db, seriesIds) {
  if (seriesIds.length === 0) return Promise.resolve(0);
  return inTransaction(db, async () => {
    await deleteIn(db, 'vodEpisodes', 'series_id', seriesIds);
    return deleteIn(db, 'vodSeries', 'series_id', seriesIds);
  });
}
