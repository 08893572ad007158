// End to end: the page's sync engine in the real program loads a fake Xtream
// account and a playlist with its own guide (both on loopback) into kemra.db,
// keeps favourites across a re-sync, falls back to the page clients when the
// native sync refuses a list, keeps the channels when a list comes back empty,
// and writes no password into the log or the settings file.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { filesUnder } from './files.mjs';
import { startKemra, waitForBulkWriters } from './harness.mjs';
import { serve } from '../fakes/serve.mjs';
import { start as startXtream } from '../fakes/xtream_server.mjs';

const binary = process.env.KEMRA_BINARY;
const PASSWORD = 'pa#ss word';

// Lists as a well-behaved provider sends them: numbers where numbers belong.
const strictStreams = () => [
  { num: 1, name: 'News 24', stream_type: 'live', stream_id: 101, stream_icon: '', epg_channel_id: 'news24.example', added: '1700000000', category_id: '1', tv_archive: 1, tv_archive_duration: 3 },
  { num: 2, name: 'World News', stream_type: 'live', stream_id: 102, stream_icon: '', epg_channel_id: 'world.example', category_id: '1', tv_archive: 0 },
  { num: 3, name: 'Sport One', stream_type: 'live', stream_id: 103, stream_icon: '', epg_channel_id: 'sport1.example', category_id: '2', tv_archive: 1 },
  { num: 4, name: 'Sport Two', stream_type: 'live', stream_id: 104, stream_icon: '', epg_channel_id: '', category_id: '2', tv_archive: 0 },
];

function playlistServer() {
  let origin = '';
  const stamp = (date) => `${date.toISOString().replace(/[-:T]/g, '').slice(0, 14)} +0000`;
  const fake = {
    set origin(value) { origin = value; },
    get origin() { return origin; },
    handle({ path }) {
      if (path === '/list.m3u') {
        return { status: 200, headers: { 'Content-Type': 'audio/x-mpegurl' }, body: [
          `#EXTM3U url-tvg="${origin}/guide.xml"`,
          '#EXTINF:-1 tvg-id="music.tv" group-title="Music",Music TV', `${origin}/music.ts`,
          '#EXTINF:-1 tvg-id="film.tv" group-title="Film",Film TV', `${origin}/film.ts`,
        ].join('\n') };
      }
      if (path === '/guide.xml') {
        const now = new Date();
        const later = new Date(now.getTime() + 3_600_000);
        return { status: 200, headers: { 'Content-Type': 'application/xml' }, body: [
          '<?xml version="1.0" encoding="UTF-8"?><tv>',
          '<channel id="music.tv"><display-name>Music TV</display-name></channel>',
          '<channel id="film.tv"><display-name>Film TV</display-name></channel>',
          `<programme start="${stamp(now)}" stop="${stamp(later)}" channel="music.tv"><title>Hits</title></programme>`,
          `<programme start="${stamp(now)}" stop="${stamp(later)}" channel="film.tv"><title>Matinee</title></programme>`,
          '</tv>',
        ].join('\n') };
      }
      return { status: 404, headers: {}, body: '' };
    },
  };
  return serve(fake);
}

test('syncAllSources loads an Xtream account and a playlist, then re-syncs them safely', { timeout: 240_000 }, async () => {
  assert.ok(binary, 'KEMRA_BINARY must name the kemra executable');
  const xtream = await startXtream({ liveStreams: strictStreams(), password: PASSWORD });
  const lists = await playlistServer();
  const app = await startKemra({ binary });
  try {
    await waitForBulkWriters(app);

    const first = await app.execute(async (xtreamUrl, listUrl, password) => {
      window.debug.setDebugLoggingEnabled(true);
      await window.storage.saveSource({ id: 'xt', name: 'Fake TV', type: 'xtream', url: xtreamUrl, username: 'kemra@example.com', password, enabled: true });
      await window.storage.saveSource({ id: 'pl', name: 'Playlist', type: 'm3u', url: `${listUrl}/list.m3u`, enabled: true, auto_load_epg: true });
      const { syncAllSources } = await window.__kemraAutomation.sync();
      const { db } = await window.__kemraAutomation.library();
      const results = await syncAllSources(() => {}, 0);
      const bySource = async (sql) => Object.fromEntries((await db.query(sql)).map((row) => [row.source_id, row.n]));
      return {
        results,
        channels: await bySource('SELECT source_id, COUNT(*) AS n FROM channels GROUP BY source_id'),
        categories: await bySource('SELECT source_id, COUNT(*) AS n FROM categories GROUP BY source_id'),
        programs: await bySource('SELECT source_id, COUNT(*) AS n FROM programs GROUP BY source_id'),
        meta: await db.query('SELECT source_id, channel_count, category_count, epg_url, expiry_date, max_connections, error, last_synced FROM sourcesMeta ORDER BY source_id'),
        stored: (await window.storage.getSources()).data.map(({ id, epg_url }) => ({ id, epg_url: epg_url ?? null })),
      };
    }, xtream.url, lists.url, PASSWORD);

    assert.equal(first.results.xt.success, true, JSON.stringify(first.results.xt));
    assert.equal(first.results.pl.success, true, JSON.stringify(first.results.pl));
    assert.deepEqual(first.channels, { pl: 2, xt: 4 });
    assert.deepEqual(first.categories, { pl: 2, xt: 3 });
    assert.ok(first.programs.xt > 0 && first.programs.pl === 2, JSON.stringify(first.programs));
    const [plMeta, xtMeta] = first.meta;
    assert.deepEqual([plMeta.channel_count, plMeta.category_count, plMeta.error], [2, 2, '']);
    assert.equal(plMeta.epg_url, `${lists.url}/guide.xml`);
    assert.deepEqual([xtMeta.channel_count, xtMeta.category_count, xtMeta.max_connections, xtMeta.error], [4, 3, '2', '']);
    assert.ok(xtMeta.expiry_date && xtMeta.last_synced);
    // server_info points at port 80, where nothing answers: a later variant
    // (the account's own address) won and is remembered in the metadata only.
    assert.ok(xtMeta.epg_url.startsWith(`${xtream.url}/xmltv.php?`), xtMeta.epg_url);
    assert.deepEqual(first.stored.find((s) => s.id === 'xt').epg_url, null);

    // A stream the provider dropped goes; the favourite stays.
    xtream.xtream.account.liveStreams = strictStreams().filter((stream) => stream.stream_id !== 104);
    const second = await app.execute(async () => {
      const { syncSource } = await window.__kemraAutomation.sync();
      const { libraryAccess, db } = await window.__kemraAutomation.library();
      await libraryAccess.setChannelFavorite('xt_101', true);
      const source = (await window.storage.getSources()).data.find((s) => s.id === 'xt');
      const result = await syncSource(source);
      return {
        result,
        channels: await db.query("SELECT stream_id, is_favorite FROM channels WHERE source_id = 'xt' ORDER BY stream_id"),
      };
    });
    assert.equal(second.result.success, true);
    assert.deepEqual(second.channels.map((c) => c.stream_id), ['xt_101', 'xt_102', 'xt_103']);
    assert.equal(Number(second.channels[0].is_favorite), 1);

    // A text where the native reader wants a number fails the native route;
    // the page route keeps the same ids. An empty list keeps the channels.
    xtream.xtream.account.liveStreams = strictStreams().map((stream) => (stream.stream_id === 103 ? { ...stream, tv_archive: '1' } : stream));
    const third = await app.execute(async () => {
      const { syncSource } = await window.__kemraAutomation.sync();
      const { db } = await window.__kemraAutomation.library();
      const source = (await window.storage.getSources()).data.find((s) => s.id === 'xt');
      const ids = async () => (await db.query("SELECT stream_id FROM channels WHERE source_id = 'xt' ORDER BY stream_id")).map((c) => c.stream_id);
      const textArchive = await syncSource(source);
      const afterText = await ids();
      return { textArchive, afterText, source };
    });
    assert.equal(third.textArchive.success, true, JSON.stringify(third.textArchive));
    assert.deepEqual(third.afterText, ['xt_101', 'xt_102', 'xt_103', 'xt_104']);

    xtream.xtream.account.liveStreams = [];
    const fourth = await app.execute(async () => {
      const { syncSource } = await window.__kemraAutomation.sync();
      const { db } = await window.__kemraAutomation.library();
      const source = (await window.storage.getSources()).data.find((s) => s.id === 'xt');
      const result = await syncSource(source);
      const meta = (await db.query("SELECT channel_count, error FROM sourcesMeta WHERE source_id = 'xt'"))[0];
      const count = (await db.query("SELECT COUNT(*) AS n FROM channels WHERE source_id = 'xt'"))[0].n;
      return { result, meta, count, logPath: (await window.debug.getLogPath()).data };
    });
    assert.deepEqual(fourth.result, { success: false, channelCount: 0, categoryCount: 0, programCount: 0, error: 'Provider returned no channels; stored channels kept' });
    assert.equal(fourth.count, 4);
    assert.deepEqual(fourth.meta, { channel_count: 4, error: 'Provider returned no channels; stored channels kept' });

    const log = readFileSync(fourth.logPath, 'utf8');
    assert.match(log, /\[sync\] Native sync failed, using the page clients/);
    assert.match(log, /\[sync\] Sync complete for Fake TV/);
    const files = filesUnder(app.home).filter((path) => /kemra\.log|\.settings\.dat$/.test(path));
    assert.ok(files.some((path) => path.endsWith('.settings.dat')), files.join(', '));
    for (const path of files) {
      const text = readFileSync(path, 'latin1');
      for (const secret of [PASSWORD, encodeURIComponent(PASSWORD), 'pa%23ss', 'ss word', 'ss%20word']) {
        assert.ok(!text.includes(secret), `${path} holds ${secret}`);
      }
    }
  } finally {
    await app.close();
    await Promise.all([xtream.close(), lists.close()]);
  }
});
