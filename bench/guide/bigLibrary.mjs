// The guide benchmarks' library, written through the real page: by default
// 100,000 channels of source "b" (one category of 10,000, one of 2,000, the
// rest in categories of 2,000) and 500,000 programmes over 14 days; smaller
// counts fill the same categories in order (2,000 channels are all in the
// first). And the helpers that time a statement in the sqlite3 tool on the
// same file.
import { spawnSync } from 'node:child_process';
import { startKemra, withSettingsFile } from '../../tests/e2e/harness.mjs';

// One step per call, so no single call runs into the driver's time-out.
const fillStep = `async (step, channels, guided, perChannel, now) => {
  const { db } = await window.__kemraAutomation.library();
  const series = (n) => 'WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ' + n + ') ';
  // Channel i is in "big" (1..10,000), "mid" (10,001..12,000) or "c<k>" of 2,000 each.
  const category = "CASE WHEN i <= 10000 THEN 'big' WHEN i <= 12000 THEN 'mid' ELSE 'c' || ((i - 12001) / 2000) END";
  // 14 days from a week ago: each guided channel gets perChannel programmes of equal length.
  const start = Math.floor((now - 7 * 86400000) / 1000);
  const length = Math.floor(14 * 86400 / perChannel);
  const programmes = (from, to) => 'WITH RECURSIVE n(i) AS (SELECT ' + from + ' UNION ALL SELECT i + 1 FROM n WHERE i < ' + to + ') ' +
    'INSERT INTO programs (id, stream_id, title, start, "end", source_id) ' +
    "SELECT 'p' || i, 'b_' || ((i - 1) % " + guided + " + 1), 'Programme ' || i, " +
    "strftime('%Y-%m-%dT%H:%M:%SZ', " + start + " + ((i - 1) / " + guided + ") * " + length + ", 'unixepoch'), " +
    "strftime('%Y-%m-%dT%H:%M:%SZ', " + start + " + ((i - 1) / " + guided + " + 1) * " + length + ", 'unixepoch'), 'b' FROM n";
  const total = guided * perChannel;
  const steps = {
    channels: () => db.execute(series(channels) + "INSERT INTO channels (stream_id, source_id, category_ids, name, enabled, live, provider_order) " +
      "SELECT 'b_' || i, 'b', json_array(" + category + "), 'Channel ' || printf('%06d', i), 1, 1, i FROM n"),
    links: () => db.execute("INSERT OR IGNORE INTO channel_categories (stream_id, source_id, category_id) " +
      "SELECT stream_id, source_id, json_extract(category_ids, '$[0]') FROM channels"),
    categories: () => db.execute("INSERT OR IGNORE INTO categories (category_id, source_id, category_name) " +
      "SELECT DISTINCT category_id, 'b', 'Category ' || category_id FROM channel_categories"),
    programmes1: () => db.execute(programmes(1, total / 2)),
    programmes2: () => db.execute(programmes(total / 2 + 1, total)),
    meta: async () => {
      await db.execute("INSERT OR REPLACE INTO sourcesMeta (source_id, epg_timeshift_hours) VALUES ('b', 0)");
      await db.checkpoint('TRUNCATE');
    },
  };
  await steps[step]();
  return true;
}`;

/**
 * Starts the program with the channels' source "b" enabled (so the guide lists
 * them), fills its library (see the file's head) and answers the app.
 */
export async function startOnBigLibrary(binary, { channels = 100_000, guided = 10_000, perChannel = 50, now = Date.now() } = {}) {
  const app = await startKemra({
    binary,
    prepare: withSettingsFile({
      settings: {}, sources: [{ id: 'b', name: 'Bench', type: 'm3u', url: 'http://127.0.0.1:9/list.m3u', enabled: true }],
    }),
  });
  try {
    await app.waitFor(() => app.execute(async () => Boolean(window.__kemraAutomation?.appRoot)), { what: 'the page' });
    for (const step of ['channels', 'links', 'categories', 'programmes1', 'programmes2', 'meta']) {
      await app.execute(fillStep, step, channels, guided, perChannel, now);
    }
    return app;
  } catch (error) {
    await app.close();
    throw error;
  }
}

export const quantile = (list, q) => {
  const sorted = [...list].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
};

function literal(value) {
  return typeof value === 'number' ? String(value) : `'${String(value).replaceAll("'", "''")}'`;
}

/** Times of the statement in one sqlite3 run (".timer on", wall clock), in ms. */
export function cliWindowReads(file, sql, values, rounds) {
  let next = 0;
  const text = sql.replace(/\?/g, () => literal(values[next++]));
  const script = ['.timer on', ...Array.from({ length: rounds }, () => `${text};`)].join('\n');
  const run = spawnSync('sqlite3', ['-batch', '-readonly', file], { input: script, encoding: 'utf8' });
  if (run.status !== 0) throw new Error(`sqlite3 failed: ${run.stderr}`);
  return [...run.stdout.matchAll(/Run Time: real ([\d.]+)/g)].map((m) => Number(m[1]) * 1000);
}

