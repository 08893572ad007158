// Large writes of a table: slices of 2,000 rows; a slice of 100 rows or more is
// handed to the native bulk writer, which writes it in one transaction of its
// own, and is written with the layer's own statements when that fails.

import { invoke } from '../shell/index.js';
import { toStoreRow } from './conversions.js';
import { dbDebugLog } from './debugLog.js';
import { MAX_HOST_PARAMETERS, chunk, placeholders, quoteIdentifier } from './sqlText.js';

export const BULK_SLICE_ROWS = 2000;
export const NATIVE_MIN_ROWS = 100;
const ROWS_BETWEEN_YIELDS = BULK_SLICE_ROWS * 5;

const yieldToEventLoop = () => new Promise((resolve) => setTimeout(resolve, 0));

/** Every key of the rows, in first-seen order (the first row's keys first). */
export function unionColumns(rows) {
  const seen = new Set();
  for (const row of rows) for (const key of Object.keys(row)) seen.add(key);
  return [...seen];
}

function storedValues(rows, columns, tableName) {
  return rows.map((row) => {
    const stored = toStoreRow(row, tableName);
    return columns.map((column) => (stored[column] === undefined ? null : stored[column]));
  });
}

/** Hands a slice to the native writer; "insert" skips stored keys, "replace" upserts. */
export async function nativeBulkInsert(table, rows, operation) {
  const columns = unionColumns(rows);
  await invoke('bulk_insert', {
    request: {
      table: table.tableName,
      primaryKey: table.primaryKey,
      columns,
      rows: storedValues(rows, columns, table.tableName),
      operation,
    },
  });
}

/** Multi-row statements within SQLite's host-parameter limit, each ended by `tail`. */
async function writeStatements(executor, table, rows, verb, tail = '') {
  const columns = unionColumns(rows);
  if (columns.length === 0) throw new Error(`bulk write into ${table.tableName}: rows have no columns`);
  const head = `${verb} INTO ${quoteIdentifier(table.tableName)} (${columns.map(quoteIdentifier).join(',')}) VALUES `;
  const group = `(${placeholders(columns.length)})`;
  const perStatement = Math.floor(MAX_HOST_PARAMETERS / columns.length);
  for (const piece of chunk(storedValues(rows, columns, table.tableName), perStatement)) {
    await executor.execute(head + new Array(piece.length).fill(group).join(',') + tail, piece.flat());
  }
}

export function pluginBulkAdd(executor, table, rows) {
  return writeStatements(executor, table, rows, 'INSERT');
}

/**
 * Upserts by the key column. Every key of every row is a column, as on the
 * native way: a value that only later rows carry is still written.
 */
export function pluginBulkPut(executor, table, rows) {
  const key = table.primaryKey;
  const others = unionColumns(rows).filter((column) => column !== key);
  if (others.length === 0) return writeStatements(executor, table, rows, 'INSERT OR IGNORE');
  const updates = others.map((c) => `${quoteIdentifier(c)} = excluded.${quoteIdentifier(c)}`);
  const tail = ` ON CONFLICT(${quoteIdentifier(key)}) DO UPDATE SET ${updates.join(', ')}`;
  return writeStatements(executor, table, rows, 'INSERT', tail);
}

/**
 * Writes all rows slice by slice, pushing the keys of each written slice onto
 * `written`, so that a caller still knows what was written when a slice fails.
 */
export async function writeSlices(table, handle, rows, mode, written) {
  const operation = mode === 'put' ? 'replace' : 'insert';
  const plugin = mode === 'put' ? pluginBulkPut : pluginBulkAdd;
  for (let offset = 0; offset < rows.length; offset += BULK_SLICE_ROWS) {
    const slice = rows.slice(offset, offset + BULK_SLICE_ROWS);
    // Inside an open page transaction the native writer would wait for that
    // transaction's lock while the transaction waits for it; the slice joins
    // the transaction instead.
    let done = false;
    if (slice.length >= NATIVE_MIN_ROWS && !handle.inTransaction) {
      try {
        await nativeBulkInsert(table, slice, operation);
        done = true;
      } catch (error) {
        dbDebugLog(() => `bulk_insert into ${table.tableName} failed, writing here: ${error}`);
      }
    }
    if (!done) await handle.withTransaction((tx) => plugin(tx, table, slice));
    for (const row of slice) written.push(row[table.primaryKey]);
    if (offset % ROWS_BETWEEN_YIELDS === 0) await yieldToEventLoop();
  }
}
