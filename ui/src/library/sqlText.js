// Pieces of SQL text the data layer builds. Table and column names come from
// page objects (row keys, field names), so they are checked and quoted before
// they enter a statement; values always travel as parameters.

/** SQLite's limit on host parameters in one statement. */
export const MAX_HOST_PARAMETERS = 32766;

/** Ids bound per statement when a statement takes one parameter per id. */
export const IDS_PER_STATEMENT = 999;

const IDENTIFIER = /^[A-Za-z0-9_]+$/;

/** `"name"` for a name of ASCII letters, digits and "_"; anything else is refused. */
export function quoteIdentifier(name) {
  if (typeof name !== 'string' || !IDENTIFIER.test(name)) {
    throw new Error(`Invalid SQL identifier: ${name}`);
  }
  return `"${name}"`;
}

/**
 * `count` anonymous placeholders, "?,?,...". Statements that bind many values
 * use these: SQLite looks each "$N" name up among those seen before, which
 * grows with the square of the count, while "?" costs nothing to place.
 */
export function placeholders(count) {
  return new Array(count).fill('?').join(',');
}

/** Splits a list into pieces of at most `size` items; an empty list gives none. */
export function chunk(list, size) {
  const pieces = [];
  for (let start = 0; start < list.length; start += size) {
    pieces.push(list.slice(start, start + size));
  }
  return pieces;
}

/** A non-negative whole number for LIMIT and OFFSET, refused otherwise. */
export function rowCount(value, what) {
  const n = Number(value);
  if (!Number.isInteger(n) || n < 0) throw new Error(`Invalid ${what}: ${value}`);
  return n;
}
