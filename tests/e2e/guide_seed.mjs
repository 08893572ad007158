// A small guide for the end-to-end tests: two loopback channels of source
// "e2e-src" with eight hour-long programmes each, from three hours before now
// (on the hour) unless a first start is given.
import { postFromPage as post } from './harness.mjs';

const H = 3_600_000;

export const NEWS_TITLES = ['Night Desk', 'Early Brief', 'Morning Report', 'World Today', 'Market Watch', 'Evening Round-up', 'Late Edition', 'Overnight'];
export const SPORT_TITLES = ['Replay Hour', 'Training Ground', 'Cup Preview', 'Live Football', 'Goals Show', 'Tennis Open', 'Boxing Night', 'Highlights'];

function programmes(streamId, titles, first) {
  return titles.map((title, i) => [
    `${streamId}_${i}`, streamId, title, `About ${title.toLowerCase()}.`,
    new Date(first + i * H).toISOString(), new Date(first + (i + 1) * H).toISOString(),
  ]);
}

/** Writes the two channels (on the media server's "news" and "sport" clips) and their programmes into the library. */
export async function seedGuide(app, media, now = Date.now(), { firstStart = Math.floor(now / H) * H - 3 * H } = {}) {
  const channels = [
    ['e2e-src_1', 'Loopback News', 1, media.clipUrl('news')],
    ['e2e-src_2', 'Loopback Sport', 2, media.clipUrl('sport')],
  ];
  const rows = [...programmes('e2e-src_1', NEWS_TITLES, firstStart), ...programmes('e2e-src_2', SPORT_TITLES, firstStart)];
  await app.execute(`async (channels, rows) => {
    const post = ${post.toString()};
    const run = (query, values) => post('plugin:sql|execute', { db: 'sqlite:kemra.db', query, values });
    for (const [id, name, number, url] of channels) {
      await run('INSERT INTO channels (stream_id, source_id, category_ids, name, channel_num, enabled, direct_url) VALUES ($1, $2, $3, $4, $5, 1, $6)',
        [id, 'e2e-src', '["e2e-cat"]', name, number, url]);
    }
    for (const row of rows) {
      await run('INSERT INTO programs (id, stream_id, title, description, start, "end", source_id) VALUES ($1, $2, $3, $4, $5, $6, \\'e2e-src\\')', row);
    }
    return true;
  }`, channels, rows);
  return { channels, rows };
}
