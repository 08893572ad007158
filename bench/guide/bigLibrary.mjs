// The guide benchmarks' library, written through the real page: by default
// 100,000 channels of source "b" (one category of 10,000, one of 2,000, the
// rest in categories of 2,000) and 500,000 programmes over 14 days; smaller
// counts fill the same categories in order (2,000 channels are all in the
// first). With `owners` the category strip's owners come on top (see
// ownerSteps). With `guideLink` a global guide link comes too (see
// startOnBigLibrary). With `searchWord` a word is put into some channels'
// names and programmes' titles, with `longSchedule` one channel gets a long
// schedule (see extraSteps). And the helpers that time statements in the
// sqlite3 tool on the same file.
import { spawnSync } from 'node:child_process';
import { startKemra, withSettingsFile } from '../../tests/e2e/harness.mjs';
import { start as startGuide } from '../../tests/fakes/xmltv_server.mjs';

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

// What some benchmarks add to the library, each only when asked for:
// - searchWord ({ word, channels, programmes }): the word after the names of
//   `channels` guided channels, evenly spread over them (every
//   guided / channels-th), and before the titles of `programmes` of their
//   programmes, programmes / channels on each: the one running at `now` and
//   the next ones;
// - longSchedule ({ streamId, programmes, before, minutes }): that channel's
//   programmes replaced by `programmes` of `minutes` each, `before` of them
//   started before the one running at `now`.
const extraSteps = `async (step, guided, perChannel, now, options) => {
  const { db } = await window.__kemraAutomation.library();
  const series = (n) => 'WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ' + n + ') ';
  const steps = {
    searchWord: async ({ word, channels, programmes }) => {
      const every = Math.floor(guided / channels);
      const perMatch = Math.floor(programmes / channels);
      // The fill's programme slots: equal lengths from a week before now.
      const begin = Math.floor((now - 7 * 86400000) / 1000);
      const length = Math.floor(14 * 86400 / perChannel);
      const running = Math.floor((Math.floor(now / 1000) - begin) / length);
      if (every < 1 || running + perMatch > perChannel) throw new Error('the guide has too few channels or slots for the word');
      await db.execute(series(channels) + "UPDATE channels SET name = name || ' ' || ? WHERE stream_id IN (SELECT 'b_' || (i * " + every + ') FROM n)', [word]);
      // Programme ids are 'p' || (slot * guided + channel).
      await db.execute(series(programmes) + "UPDATE programs SET title = ? || ' ' || title WHERE id IN (SELECT 'p' || " +
        '((' + running + ' + (i - 1) % ' + perMatch + ') * ' + guided + ' + ((i - 1) / ' + perMatch + ' + 1) * ' + every + ') FROM n)', [word]);
    },
    longSchedule: async ({ streamId, programmes, before, minutes }) => {
      const length = minutes * 60;
      const first = Math.floor(now / 1000 / length) * length - before * length;
      await db.execute('DELETE FROM programs WHERE stream_id = ?', [streamId]);
      await db.execute(series(programmes) + 'INSERT INTO programs (id, stream_id, title, start, "end", source_id) ' +
        "SELECT 'long' || i, ?, 'Schedule item ' || i, strftime('%Y-%m-%dT%H:%M:%SZ', ? + (i - 1) * ?, 'unixepoch'), " +
        "strftime('%Y-%m-%dT%H:%M:%SZ', ? + i * ?, 'unixepoch'), 'b' FROM n", [streamId, first, length, first, length]);
    },
  };
  await steps[step](options);
  await db.checkpoint('TRUNCATE');
  return true;
}`;

// The category strip's owners: 20 more sources "s01".."s20" of 250
// categories each (5,000 in all; names cycle through eight words, so one
// typed letter keeps some and drops others) with 10 channels each in their
// first categories; 20 custom playlists "p01".."p20" of 100 category links
// each (2,000, over the extra sources' categories, every tenth with a name of
// its own); 200 folders, five per extra source and five per playlist, holding
// every tenth category and every fifth link.
const OWNER_SOURCES = 20;
const ownerSource = (i) => `s${String(i).padStart(2, '0')}`;

const ownerSteps = `async (step, now) => {
  const { db } = await window.__kemraAutomation.library();
  const series = (n) => 'WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ' + n + ') ';
  const words = "CASE (i - 1) % 8 WHEN 0 THEN 'News' WHEN 1 THEN 'Sports' WHEN 2 THEN 'Movies' WHEN 3 THEN 'Kids' " +
    "WHEN 4 THEN 'Music' WHEN 5 THEN 'Documentaries' WHEN 6 THEN 'Series' ELSE 'Local' END";
  // Category i (1..5,000): source (i - 1) / 250 + 1, place (i - 1) % 250 + 1 in it.
  const source = "printf('s%02d', (i - 1) / 250 + 1)";
  const category = "printf('s%02d-c%03d', (i - 1) / 250 + 1, (i - 1) % 250 + 1)";
  const steps = {
    ownerCategories: () => db.execute(series(5000) +
      'INSERT INTO categories (category_id, source_id, category_name, display_order, folder_id) ' +
      'SELECT ' + category + ', ' + source + ", " + words + " || ' ' || printf('%04d', i), (i - 1) % 250 + 1, " +
      "CASE WHEN (i - 1) % 10 = 9 THEN printf('f-s%02d-%d', (i - 1) / 250 + 1, ((i - 1) % 250 / 10) % 5 + 1) END FROM n"),
    // Channel i (1..200): source (i - 1) / 10 + 1, in that source's category (i - 1) % 10 + 1.
    ownerChannels: async () => {
      await db.execute(series(200) + 'INSERT INTO channels (stream_id, source_id, category_ids, name, enabled, live, provider_order) ' +
        "SELECT printf('s%02d_%d', (i - 1) / 10 + 1, (i - 1) % 10 + 1), printf('s%02d', (i - 1) / 10 + 1), " +
        "json_array(printf('s%02d-c%03d', (i - 1) / 10 + 1, (i - 1) % 10 + 1)), 'Owner channel ' || printf('%03d', i), 1, 1, i FROM n");
      await db.execute("INSERT OR IGNORE INTO channel_categories (stream_id, source_id, category_id) " +
        "SELECT stream_id, source_id, json_extract(category_ids, '$[0]') FROM channels WHERE source_id != 'b'");
    },
    playlists: () => db.execute(series(20) + 'INSERT INTO custom_playlists (playlist_id, name, display_order, created_at) ' +
      "SELECT printf('p%02d', i), 'Playlist ' || printf('%02d', i), i, ? FROM n", [now]),
    // Link i (1..2,000): playlist (i - 1) / 100 + 1, to category (i * 37) % 5,000 + 1 of the extra sources.
    playlistLinks: () => db.execute('WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000), ' +
      'l(i, k) AS (SELECT i, (i * 37) % 5000 + 1 FROM n) ' +
      'INSERT INTO playlist_category_links (playlist_id, source_id, category_id, custom_name, display_order, added_at, folder_id) ' +
      "SELECT printf('p%02d', (i - 1) / 100 + 1), printf('s%02d', (k - 1) / 250 + 1), printf('s%02d-c%03d', (k - 1) / 250 + 1, (k - 1) % 250 + 1), " +
      "CASE WHEN i % 10 = 0 THEN 'Linked ' || printf('%04d', i) END, (i - 1) % 100, ?, " +
      "CASE WHEN i % 5 = 0 THEN printf('f-p%02d-%d', (i - 1) / 100 + 1, ((i - 1) % 100 / 5) % 5 + 1) END FROM l", [now]),
    // Folders 1..100 belong to the extra sources, 101..200 to the playlists.
    folders: async () => {
      await db.execute(series(200) + 'INSERT INTO category_folders (folder_id, playlist_id, name, display_order, created_at) ' +
        "SELECT CASE WHEN i <= 100 THEN printf('f-s%02d-%d', (i - 1) / 5 + 1, (i - 1) % 5 + 1) " +
        "ELSE printf('f-p%02d-%d', (i - 101) / 5 + 1, (i - 101) % 5 + 1) END, " +
        "CASE WHEN i <= 100 THEN printf('s%02d', (i - 1) / 5 + 1) ELSE printf('p%02d', (i - 101) / 5 + 1) END, " +
        "'Folder ' || printf('%03d', i), (i - 1) % 5, ? FROM n", [now]);
      await db.checkpoint('TRUNCATE');
    },
  };
  await steps[step]();
  return true;
}`;

export const GUIDE_LINK_ID = 'bench-link';

// A global guide link of source "b" that keeps its whole guide, as a sync
// leaves it: its record says it filled the first `matched` channels.
function guideLinkRecord(url, matched, now) {
  return {
    id: GUIDE_LINK_ID,
    name: 'Bench Guide',
    url,
    sourceIds: ['b'],
    saveEntireEpg: true,
    display_order: 0,
    lastSynced: now,
    lastSyncResult: {
      perSource: { b: matched },
      perSourceChannels: { b: matched },
      perSourceSyncedAt: { b: now },
      matchedStreamIds: Array.from({ length: matched }, (_, i) => `b_${i + 1}`),
      timestamp: now,
      totalInserted: matched,
      channelsMatched: matched,
    },
  };
}

/**
 * Starts the program with the channels' source "b" enabled (so the guide lists
 * them), fills its library (see the file's head) and answers the app. With
 * `owners` the extra sources are in the settings file's source list too,
 * enabled, and the strip's owners are added (see ownerSteps). With
 * `guideLink` ({ matched, guideChannels }) the settings hold the link of
 * guideLinkRecord, and its cache file is filled by the program's own import
 * from a loopback guide of `guideChannels` channels, gone again afterwards;
 * no automatic refresh runs then, as the link leads nowhere. `searchWord`
 * and `longSchedule` add what extraSteps says. `settings` go into the
 * settings file as well.
 */
export async function startOnBigLibrary(binary, {
  channels = 100_000, guided = 10_000, perChannel = 50, now = Date.now(), owners = false, guideLink = null,
  searchWord = null, longSchedule = null, settings: extraSettings = {},
} = {}) {
  const source = (id, name) => ({ id, name, type: 'm3u', url: 'http://127.0.0.1:9/list.m3u', enabled: true });
  const extra = owners
    ? Array.from({ length: OWNER_SOURCES }, (_, i) => source(ownerSource(i + 1), `Source ${String(i + 1).padStart(2, '0')}`))
    : [];
  const guide = guideLink ? await startGuide({ channels: guideLink.guideChannels, programmes: 1 }) : null;
  const settings = {
    ...extraSettings,
    ...(guide
      ? { epgRefreshHours: 0, vodRefreshHours: 0, globalEpgLinks: [guideLinkRecord(`${guide.url}/guide.xml`, guideLink.matched, now)] }
      : {}),
  };
  let app;
  try {
    app = await startKemra({
      binary,
      prepare: withSettingsFile({ settings, sources: [source('b', 'Bench'), ...extra] }),
    });
  } catch (error) {
    await guide?.close();
    throw error;
  }
  try {
    await app.waitFor(() => app.execute(async () => Boolean(window.__kemraAutomation?.appRoot)), { what: 'the page' });
    for (const step of ['channels', 'links', 'categories', 'programmes1', 'programmes2', 'meta']) {
      await app.execute(fillStep, step, channels, guided, perChannel, now);
    }
    for (const [step, options] of [['searchWord', searchWord], ['longSchedule', longSchedule]]) {
      if (options) await app.execute(extraSteps, step, guided, perChannel, now, options);
    }
    if (owners) {
      for (const step of ['ownerCategories', 'ownerChannels', 'playlists', 'playlistLinks', 'folders']) {
        await app.execute(ownerSteps, step, now);
      }
    }
    if (guide) {
      const cached = await app.execute(fillGuideCache, `${guide.url}/guide.xml`, GUIDE_LINK_ID);
      if (cached < guideLink.guideChannels) throw new Error(`the cache file holds ${cached} guide channels`);
    }
    return app;
  } catch (error) {
    await app.close();
    throw error;
  } finally {
    await guide?.close();
  }
}

// The link's cache file, written by the import a sync of the link runs; answers its guide channels.
const fillGuideCache = `async (url, linkId) => {
  const { db } = await window.__kemraAutomation.library();
  const post = async (cmd, args) => JSON.parse(await window.webkit.messageHandlers.kemra.postMessage(JSON.stringify({ cmd, args })));
  await post('cache_entire_epg_db', {
    epgUrl: url, epgLinkId: linkId,
    sources: [{ sourceId: 'b', sourceName: 'Bench', advancedEpgMatching: false, timeshiftHours: 0, clearExisting: false }],
  });
  const file = 'sqlite:epg_cache_' + linkId + '.db';
  await post('plugin:sql|load', { db: file });
  const [row] = await post('plugin:sql|select', { db: file, query: 'SELECT COUNT(*) AS n FROM epg_channels', values: [] });
  await db.checkpoint('TRUNCATE');
  return row.n;
}`;

export const quantile = (list, q) => {
  const sorted = [...list].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
};

function literal(value) {
  return typeof value === 'number' ? String(value) : `'${String(value).replaceAll("'", "''")}'`;
}

const withValues = (sql, values) => {
  let next = 0;
  return sql.replace(/\?/g, () => literal(values[next++]));
};

function cliTimes(file, texts) {
  const script = ['.timer on', ...texts.map((text) => `${text};`)].join('\n');
  const run = spawnSync('sqlite3', ['-batch', '-readonly', file], { input: script, encoding: 'utf8', maxBuffer: 1 << 30 });
  if (run.status !== 0) throw new Error(`sqlite3 failed: ${run.stderr}`);
  return [...run.stdout.matchAll(/Run Time: real ([\d.]+)/g)].map((m) => Number(m[1]) * 1000);
}

/** Times of the statement in one sqlite3 run (".timer on", wall clock), in ms. */
export function cliWindowReads(file, sql, values, rounds) {
  const text = withValues(sql, values);
  return cliTimes(file, Array.from({ length: rounds }, () => text));
}

/**
 * Times of a set of statements ([{ sql, params }]) run one after another in
 * one sqlite3 run, `rounds` times: per round the sum of its statements, in ms.
 */
export function cliStatementSetReads(file, statements, rounds) {
  const texts = statements.map(({ sql, params }) => withValues(sql, params ?? []));
  const times = cliTimes(file, Array.from({ length: rounds }, () => texts).flat());
  if (times.length !== texts.length * rounds) throw new Error(`sqlite3 timed ${times.length} of ${texts.length * rounds} statements`);
  return Array.from({ length: rounds }, (_, r) => times.slice(r * texts.length, (r + 1) * texts.length).reduce((a, b) => a + b, 0));
}

