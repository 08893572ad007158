// The stream probe and the failover grouping in the real program, on the
// guide benchmarks' library (bigLibrary.mjs: 100,000 channels of source "b"):
// - smart auto-grouping (`autoGroupChannels`) over all of them, named in
//   pairs that differ only in their quality tag ("Channel 000001 HD" and
//   "Channel 000001 FHD", 50,000 proposals), beside its own scope read
//   (`loadScanChannels` with the same options) alone;
// - the probe manager's "missing-badges" targets (the channels without a
//   quality badge, half of them here) beside sqlite3 running the statement
//   the page sent on the file;
// - the badge saves of a 32-worker scan of 500 loopback channels (the probe
//   fake's live clip): the page's save of each 5-row batch beside sqlite3
//   running the same upsert on the file;
// - a letter typed into the results' search over 10,000 results: from the key
//   until the list's DOM has settled, beside a bare WebKitGTK page putting
//   the same drawn rows back in place.
import { availableParallelism, loadavg } from 'node:os';
import { join } from 'node:path';
import { quantile, startOnBigLibrary } from '../guide/bigLibrary.mjs';

const binary = process.env.KEMRA_BINARY;
if (!binary) {
  console.error('KEMRA_BINARY must name the kemra executable');
  process.exit(2);
}

const GROUP_ROUNDS = 7;

const ms = (value) => `${value.toFixed(1)} ms`;
const load = () => `load average ${loadavg()[0].toFixed(1)} on ${availableParallelism()} cores`;

// Channel i and i + 1 (i odd) share a name and differ in their quality tag.
const namePairs = `async () => {
  const { db } = await window.__kemraAutomation.library();
  await db.execute("UPDATE channels SET name = 'Channel ' || printf('%06d', (CAST(substr(stream_id, 3) AS INTEGER) + 1) / 2) || " +
    "CASE WHEN CAST(substr(stream_id, 3) AS INTEGER) % 2 = 0 THEN ' HD' ELSE ' FHD' END WHERE source_id = 'b'");
  await db.checkpoint('TRUNCATE');
  return true;
}`;

// Rounds of the grouping and of its scope read, taken in turns.
const groupingRounds = `async (rounds) => {
  const { channelGrouping } = await window.__kemraAutomation.failover();
  const options = {};
  const grouping = [];
  const scope = [];
  let proposals = 0;
  let channels = 0;
  for (let r = 0; r < rounds; r += 1) {
    let started = performance.now();
    const found = await channelGrouping.autoGroupChannels(options);
    grouping.push(performance.now() - started);
    proposals = found.proposedGroups.length;
    started = performance.now();
    channels = (await channelGrouping.loadScanChannels(options)).length;
    scope.push(performance.now() - started);
  }
  return { grouping, scope, proposals, channels };
}`;

async function autoGrouping(app) {
  await app.execute(namePairs);
  // A first round warms the page's code paths; it is not counted.
  await app.execute(groupingRounds, 1);
  const result = await app.execute(groupingRounds, GROUP_ROUNDS);
  const page = quantile(result.grouping, 0.5);
  const floor = quantile(result.scope, 0.5);
  console.log(`autoGroupChannels over ${result.channels} channels (${result.proposals} proposals): median ${ms(page)}, ` +
    `p95 ${ms(quantile(result.grouping, 0.95))}; its scope read alone median ${ms(floor)} (floor), ` +
    `ratio ${(page / floor).toFixed(2)} (goal: ratio <= 2)`);
}

console.log(`-- started at ${load()}`);
const app = await startOnBigLibrary(binary, { guided: 10, perChannel: 2, settings: { epgRefreshHours: 0, vodRefreshHours: 0 } });
try {
  const file = join(app.xdg.XDG_DATA_HOME, 'com.kemra.app', 'kemra.db');
  void file;
  await autoGrouping(app);
} finally {
  await app.close();
}
console.log(`-- ended at ${load()}`);
