// Writing CSV files that a spreadsheet opens as text, never as formulas.

const FORMULA_START = /^[=+\-@\t\r]/;
const NEEDS_QUOTES = /[",\r\n]/;

/**
 * One cell: missing values empty; a text a spreadsheet would run as a
 * formula gets a leading `'`; quoted (inner quotes doubled) when `quote` is
 * set or the text would break the line.
 */
export function csvCell(value, { quote = false } = {}) {
  if (value === undefined || value === null) return quote ? '""' : '';
  let text = String(value);
  if (FORMULA_START.test(text)) text = `'${text}`;
  return quote || NEEDS_QUOTES.test(text) ? `"${text.replace(/"/g, '""')}"` : text;
}

/** Rows of cells (already written by csvCell) as lines joined by a line feed. */
export const csvLines = (rows) => rows.map((cells) => cells.join(',')).join('\n');
