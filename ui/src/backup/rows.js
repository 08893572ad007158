// Reading a section's rows out of the library and writing rows back. The
// statements name only tables and columns of this program: the columns a
// restore writes are those the table has, each looked up in a row by name, so
// whatever else a file's rows carry is never read.

import { MAX_HOST_PARAMETERS, chunk, placeholders, quoteIdentifier } from '../library/sqlText.js';
import { redactText } from '../text/redact.js';
import { isPresent } from './tableMaps.js';

const isPlainObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);

/** The entries of a list that can be rows at all. */
export const objectsOf = (list) => (Array.isArray(list) ? list.filter(isPlainObject) : []);

function storedFlag(value) {
  if (typeof value === 'string') return value === '1' || value === 'true';
  if (typeof value === 'number') return value === 1;
  return value;
}

function parsedJson(value) {
  if (typeof value !== 'string') return value;
  try {
    return JSON.parse(value);
  } catch {
    return value;
  }
}

// An address that carries an account's credentials is left out: the DVR then
// records from the channel's own address.
const withoutCredentials = (value) => (typeof value === 'string' && redactText(value) !== value ? null : value);

function selectSql({ table, fields, where, order }) {
  const columns = fields.map(({ column }) => quoteIdentifier(column)).join(', ');
  return `SELECT ${columns} FROM ${quoteIdentifier(table)}${where ? ` WHERE ${where}` : ''} ORDER BY ${order ?? 'rowid'}`;
}

/** A mapped section's entries as a backup holds them. */
export async function readMappedSection(db, section) {
  const rows = await db.query(selectSql(section));
  return rows.map((row) => {
    const entry = {};
    for (const { field, column, flag, json, secretUrl } of section.fields) {
      let value = row[column] ?? null;
      if (flag) value = storedFlag(value);
      if (json) value = parsedJson(value);
      if (secretUrl) value = withoutCredentials(value);
      entry[field] = value;
    }
    return entry;
  });
}

/** A table's rows with every column as stored. */
export function readStoredRows(db, table) {
  return db.query(`SELECT * FROM ${quoteIdentifier(table)} ORDER BY rowid`);
}

/** A backup entry of a mapped section as the table's row (column -> value); absent fields stay absent. */
export function entryToRow(entry, section, now) {
  const row = {};
  for (const { field, column, json, alsoFrom, fallback } of section.fields) {
    let value = entry[field];
    if (!isPresent(value) && alsoFrom) value = entry[alsoFrom];
    if (!isPresent(value) && section.acceptColumnNames) value = entry[column];
    if (!isPresent(value) && fallback !== undefined) value = typeof fallback === 'function' ? fallback(entry, now) : fallback;
    if (value === undefined) continue;
    if (json && value !== null && typeof value !== 'string') value = JSON.stringify(value);
    row[column] = value;
  }
  return row;
}

/** The rows of a mapped section in a file, without the entries it requires a field of. */
export function mappedRows(list, section, now) {
  const required = section.require ?? [];
  return objectsOf(list)
    .filter((entry) => required.every((name) => isPresent(entry[name]) && entry[name] !== ''))
    .map((entry) => entryToRow(entry, section, now));
}

/** The column names the table has in this file. */
export async function tableColumns(db, table) {
  const rows = await db.query('SELECT name FROM pragma_table_info(?)', [table]);
  return rows.map((row) => row.name);
}

function bound(value) {
  if (typeof value === 'boolean') return value ? 1 : 0;
  if (typeof value === 'number') return Number.isFinite(value) ? value : null;
  if (typeof value === 'string' || value === null) return value;
  if (typeof value === 'bigint') return String(value);
  return JSON.stringify(value);
}

/**
 * Inserts the rows into `table`: each row gives the table's columns it has
 * (a column it lacks takes the table's default), values bound. Consecutive
 * rows with the same columns share multi-row statements. A row with none of
 * the table's columns is skipped. Answers the number of rows written.
 */
export async function insertRows(db, table, rows, columns = null) {
  if (rows.length === 0) return 0;
  const known = columns ?? (await tableColumns(db, table));
  const runs = [];
  for (const row of rows) {
    const present = known.filter((column) => Object.hasOwn(row, column) && row[column] !== undefined);
    if (present.length === 0) continue;
    const shape = present.join('\u0000');
    const last = runs[runs.length - 1];
    const values = present.map((column) => bound(row[column]));
    if (last?.shape === shape) last.values.push(values);
    else runs.push({ shape, present, values: [values] });
  }
  let written = 0;
  for (const { present, values } of runs) {
    const head = `INSERT INTO ${quoteIdentifier(table)} (${present.map(quoteIdentifier).join(', ')}) VALUES `;
    const group = `(${placeholders(present.length)})`;
    for (const piece of chunk(values, Math.floor(MAX_HOST_PARAMETERS / present.length))) {
      await db.execute(head + new Array(piece.length).fill(group).join(', '), piece.flat());
      written += piece.length;
    }
  }
  return written;
}
