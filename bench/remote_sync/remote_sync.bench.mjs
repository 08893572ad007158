// The phone guide's biggest answer in the real program, on the guide
// benchmarks' library (bench/guide/bigLibrary.mjs: 100,000 channels, 500,000
// programmes): a paired phone asks for the 10,000-channel category and the
// page answers with the channels and their current and next programmes. The
// time from the ask to the whole frame at the phone, and the frame's bytes,
// beside the sqlite3 tool running the statements of that answer (the
// category's channels, its playlist picks and the programme reads in groups
// of 500 stream ids) on the same file.
import { join } from 'node:path';
import { postFromPage } from '../../tests/e2e/harness.mjs';
import { openSocket } from '../../tests/e2e/ws_client.mjs';
import { cliStatementSetReads, quantile, startOnBigLibrary } from '../guide/bigLibrary.mjs';

const binary = process.env.KEMRA_BINARY;
if (!binary) {
  console.error('KEMRA_BINARY must name the kemra executable');
  process.exit(2);
}

const ROUNDS = 10;
const RATIO_TARGET = 2;
const CATEGORY = 'big';
const GROUP = 500;
const ms = (value) => `${value.toFixed(1)} ms`;

// The statements the page's answer runs for a category of source "b" whose channels are b_1..b_count.
function answerStatements(count, nowText) {
  const enabled = "(enabled IS NULL OR enabled NOT IN (0, '0', 'false'))";
  const statements = [
    { sql: 'SELECT * FROM categories WHERE category_id = ?', params: [CATEGORY] },
    { sql: `SELECT * FROM channels WHERE source_id = ? AND ${enabled} AND EXISTS (SELECT 1 FROM json_each(channels.category_ids) WHERE value = ?) ORDER BY rowid`, params: ['b', CATEGORY] },
    { sql: 'SELECT * FROM playlist_individual_channels WHERE playlist_id = ? AND parent_category_id = ?', params: ['b', CATEGORY] },
  ];
  for (let at = 1; at <= count; at += GROUP) {
    const ids = Array.from({ length: Math.min(GROUP, count - at + 1) }, (_, i) => `b_${at + i}`);
    statements.push({
      sql: `SELECT stream_id, title, start, "end", description FROM programs_effective WHERE stream_id IN (${ids.map(() => '?').join(', ')}) AND "end" > ? ORDER BY start ASC`,
      params: [...ids, nowText],
    });
  }
  return statements;
}

const app = await startOnBigLibrary(binary);
let phone = null;
try {
  const file = join(app.xdg.XDG_DATA_HOME, 'com.kemra.app', 'kemra.db');
  await app.waitFor(() => app.execute(async () => Boolean(window.__kemraAutomation?.appRoot)), { what: 'the app root' });
  const status = await app.execute(`async () => {
    const post = ${postFromPage.toString()};
    await post('web_serve_start', { port: 0 });
    return post('web_serve_status');
  }`);
  phone = await openSocket(status.port, `/api/remote?token=${status.token}`);
  const frames = [];
  let wake = null;
  (async () => {
    for (;;) {
      const frame = await phone.next(3_600_000).catch(() => null);
      if (frame === null) return;
      frames.push({ at: performance.now(), text: frame });
      wake?.();
    }
  })();
  const answer = async (since) => {
    for (;;) {
      const found = frames.find((frame) => frame.at >= since && frame.text.startsWith('{"type":"guideData","categoryId":"big"'));
      if (found) return found;
      await new Promise((resolve) => { wake = resolve; });
    }
  };
  // Let the connection's own state replies pass before timing.
  await new Promise((resolve) => setTimeout(resolve, 3000));

  const times = [];
  let frame = null;
  for (let round = 0; round <= ROUNDS; round += 1) {
    const started = performance.now();
    phone.send(JSON.stringify({ action: 'getGuide', categoryId: CATEGORY, search: '' }));
    frame = await answer(started);
    if (round > 0) times.push(frame.at - started);
  }
  const message = JSON.parse(frame.text);
  const withProgramme = message.channels.filter((channel) => channel.current_program).length;
  const cli = cliStatementSetReads(file, answerStatements(message.channels.length, new Date().toISOString()), ROUNDS);
  const page = quantile(times, 0.5);
  const direct = quantile(cli, 0.5);
  console.log(`phone guide of the ${message.channels.length}-channel category (${withProgramme} with a programme now): ` +
    `${(Buffer.byteLength(frame.text) / 1024 / 1024).toFixed(2)} MB frame, page median ${ms(page)}, sqlite3 median ${ms(direct)}, ` +
    `ratio ${(page / direct).toFixed(2)} (target: ratio <= ${RATIO_TARGET})`);
} finally {
  phone?.close();
  await app.close();
}
