/**
 * A stand-in for the library's `db` for a test's `vi.mock` of
 * library/index.js: each use goes to whatever database `holder.db` holds at
 * that moment, so a test can open a fresh one per case.
 */
export const dbOf = (holder) => new Proxy({}, {
  get: (_, key) => {
    const value = holder.db?.[key];
    return typeof value === 'function' ? value.bind(holder.db) : value;
  },
});
