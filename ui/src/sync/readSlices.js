// Large reads in key-ordered slices, with a turn of the event loop between
// them, so that no single answer holds the page up.

export const READ_SLICE_ROWS = 20_000;

const yieldToEventLoop = () => new Promise((resolve) => setTimeout(resolve, 0));

/** Every row of `sql` (a SELECT with a WHERE clause over `params`), read by `key` in slices. */
export async function readInSlices(db, sql, key, params) {
  const rows = [];
  let after = '';
  const next = `$${params.length + 1}`;
  for (;;) {
    const slice = await db.query(`${sql} AND ${key} > ${next} ORDER BY ${key} LIMIT ${READ_SLICE_ROWS}`, [...params, after]);
    for (const row of slice) rows.push(row);
    if (slice.length < READ_SLICE_ROWS) return rows;
    after = slice[slice.length - 1][key];
    await yieldToEventLoop();
  }
}
