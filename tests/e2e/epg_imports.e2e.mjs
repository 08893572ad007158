// End to end: the guide imports of the real program against a loopback guide.
// From the page, one download fills two sources and pins their streams to the
// global link; a link that keeps its whole guide fills its cache file, which
// the page reads through the SQL service; a local guide file imports; and a
// download that is no guide changes nothing.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { postFromPage as post, startKemra, waitForLibrarySchema } from './harness.mjs';
import { guideXml, start as startGuide } from '../fakes/xmltv_server.mjs';

const binary = process.env.KEMRA_BINARY;

const ref = (sourceId) => ({ sourceId, sourceName: `Source ${sourceId}`, advancedEpgMatching: false, timeshiftHours: 0, clearExisting: false });

test('multi-source, cache and local file guide imports from the page', { timeout: 240_000 }, async () => {
  assert.ok(binary, 'KEMRA_BINARY must name the kemra executable');
  const guide = await startGuide({ channels: 3, programmes: 4 });
  const folder = mkdtempSync(join(tmpdir(), 'kemra-guide-file-'));
  const file = join(folder, 'guide.xml');
  writeFileSync(file, gzipSync(guideXml({ channels: 3, programmes: 5 })));
  const app = await startKemra({ binary });
  try {
    await waitForLibrarySchema(app);
    const outcome = await app.execute(`async (base, file) => {
      const post = ${post.toString()};
      const sql = (db, kind, query, values = []) => post('plugin:sql|' + kind, { db, query, values });
      const library = 'sqlite:kemra.db';
      const channels = [
        ['a_1', 'a', 'One', 'ch1.tv'], ['a_2', 'a', 'Two', 'ch2.tv'], ['b_1', 'b', 'One again', 'ch1.tv'],
        ['c_3', 'c', 'Three', 'ch3.tv'], ['d_2', 'd', 'Channel 2', ''],
      ];
      for (const row of channels) {
        await sql(library, 'execute', 'INSERT INTO channels (stream_id, source_id, name, epg_channel_id, enabled) VALUES ($1, $2, $3, $4, 1)', row);
      }
      const { epgImportApi } = await window.__kemraAutomation.sync();
      const ref = ${ref.toString()};

      const refused = await epgImportApi.streamParseEpgMulti(base + '/down', [ref('a'), ref('b')], null, 'global_epg_link1', [], [base + '/down'])
        .then(() => 'no error', (error) => String(error.message ?? error));
      const afterRefusal = await sql(library, 'select', 'SELECT COUNT(*) AS n FROM programs');

      const multi = await epgImportApi.streamParseEpgMulti(base + '/guide.xml.gz', [ref('a'), ref('b')], null, 'global_epg_link1', [],
        [base + '/guide.xml.gz']);
      const cache = await post('cache_entire_epg_db', { epgUrl: base + '/guide.xml', epgLinkId: 'link2', sources: [ref('c')] });
      await post('plugin:sql|load', { db: 'sqlite:epg_cache_link2.db' });
      const cacheFile = 'sqlite:epg_cache_link2.db';
      const local = await epgImportApi.parseEpgFile('d', file, [{ epg_channel_id: 'Channel 2', stream_id: 'd_2', channel_name: 'Channel 2' }],
        null, true, 0, true);
      return {
        refused, afterRefusal: afterRefusal[0].n, multi, cache, local,
        programs: await sql(library, 'select', 'SELECT source_id, stream_id, COUNT(*) AS n FROM programs GROUP BY source_id, stream_id ORDER BY stream_id'),
        pins: await sql(library, 'select', 'SELECT stream_id, epg_channel_id, epg_source_id FROM epg_channel_overrides ORDER BY stream_id'),
        guideChannels: await sql(library, 'select', 'SELECT source_id, COUNT(*) AS n FROM epg_channels GROUP BY source_id ORDER BY source_id'),
        cachedChannels: await sql(cacheFile, 'select', 'SELECT id, display_name, icon_url FROM epg_channels ORDER BY id'),
        cachedPreview: await sql(cacheFile, 'select', 'SELECT * FROM programs WHERE stream_id = $1 ORDER BY start ASC', ['ch3.tv']),
        cachedCount: (await sql(cacheFile, 'select', 'SELECT COUNT(*) AS n FROM programs'))[0].n,
      };
    }`, guide.url, file);

    assert.match(outcome.refused, /contained no XMLTV data \(channels\/programmes\); keeping existing EPG data/);
    assert.equal(outcome.afterRefusal, 0);

    assert.deepEqual(outcome.multi.map((r) => [r.source_id, r.matched_programs, r.inserted_programs, r.matched_channels]),
      [['a', 8, 8, 2], ['b', 4, 4, 1]]);
    assert.equal(outcome.multi[0].total_programs, 12);
    assert.equal(outcome.multi[0].working_url, `${guide.url}/guide.xml.gz`);
    assert.deepEqual(outcome.cache.map((r) => [r.source_id, r.inserted_programs, r.matched_channels]), [['c', 4, 1]]);
    assert.equal(outcome.local.source_id, 'd');
    assert.equal(outcome.local.inserted_programs, 5);

    assert.deepEqual(outcome.programs.map((r) => [r.source_id, r.stream_id, r.n]),
      [['a', 'a_1', 4], ['a', 'a_2', 4], ['b', 'b_1', 4], ['c', 'c_3', 4], ['d', 'd_2', 5]]);
    assert.deepEqual(outcome.pins, [
      { stream_id: 'a_1', epg_channel_id: 'ch1.tv', epg_source_id: 'global_epg_link1' },
      { stream_id: 'a_2', epg_channel_id: 'ch2.tv', epg_source_id: 'global_epg_link1' },
      { stream_id: 'b_1', epg_channel_id: 'ch1.tv', epg_source_id: 'global_epg_link1' },
      { stream_id: 'c_3', epg_channel_id: 'ch3.tv', epg_source_id: 'global_epg_link2' },
    ]);
    // The guide-channel table is shared by id, so the last source written owns each row.
    assert.deepEqual(outcome.guideChannels.map((r) => [r.source_id, r.n]), [['d', 3]]);
    assert.deepEqual(outcome.cachedChannels.map((c) => c.id), ['ch1.tv', 'ch2.tv', 'ch3.tv']);
    assert.equal(outcome.cachedChannels[2].icon_url, 'http://logo.example/ch3.png');
    assert.equal(outcome.cachedCount, 12);
    assert.equal(outcome.cachedPreview.length, 4);
    assert.match(outcome.cachedPreview[0].start, /\+00:00$/);
    assert.equal(outcome.cachedPreview[0].title, 'Show 1 on 3');
  } finally {
    await app.close();
    await guide.close();
    rmSync(folder, { recursive: true, force: true });
  }
});
