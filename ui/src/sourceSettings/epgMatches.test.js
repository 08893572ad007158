import { describe, expect, it } from 'vitest';
import { deflateSync } from 'node:zlib';
import { openLibrary } from '../test/libraryHarness.js';
import { SqlJsFile } from '../test/sqljsDatabase.js';
import { createMatchesReader, filterRows, nameOrder } from './epgMatches.js';

const MATCHED = 40_000;

async function library() {
  const { db, file } = await openLibrary();
  const reader = createMatchesReader({ query: (sql, values) => db.query(sql, values) });
  return { file, reader };
}

describe('the matched channels of a link', () => {
  it(`reads ${MATCHED} matched ids in one statement, by name, with the guide id of an override`, async () => {
    const { file, reader } = await library();
    // Names count down, so the name order is the reverse of the id order.
    file.exec(`
      WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${MATCHED + 10})
      INSERT INTO channels (stream_id, source_id, name, epg_channel_id)
        SELECT 's1_' || i, 's1', 'Channel ' || (${MATCHED + 10} - i), 'c' || i || '.tv' FROM n;
      INSERT INTO epg_channel_overrides (stream_id, epg_channel_id) VALUES ('s1_1', 'fixed.tv');
    `);
    const ids = Array.from({ length: MATCHED }, (_, i) => `s1_${i + 1}`);
    file.statements.length = 0;
    const read = await reader.matchedChannels([...ids, 'gone_1', 's1_1']);
    expect(file.statements).toHaveLength(1);
    expect(read).toHaveLength(MATCHED);
    const rows = nameOrder(read).first(MATCHED);
    expect(rows[0]).toMatchObject({ streamId: `s1_${MATCHED}`, name: 'Channel 10', sourceId: 's1' });
    expect(rows.at(-1)).toMatchObject({ streamId: 's1_1', name: `Channel ${MATCHED + 9}`, guideId: 'fixed.tv' });
  });

  it('asks nothing for a link that matched nothing', async () => {
    const { file, reader } = await library();
    file.statements.length = 0;
    expect(await reader.matchedChannels(undefined)).toEqual([]);
    expect(file.statements).toEqual([]);
  });

  it('reads a library channel\'s programmes by start, descriptions expanded', async () => {
    const { file, reader } = await library();
    const packed = `COMPRESSED:${deflateSync(Buffer.from('A long story about the news of the day')).toString('base64')}`;
    file.exec(`
      INSERT INTO channels (stream_id, source_id, name) VALUES ('s1_1', 's1', 'One'), ('s1_2', 's1', 'Two');
      INSERT INTO programs (id, stream_id, title, description, start, "end", source_id) VALUES
        ('b', 's1_1', 'Late', '${packed}', '2024-05-01T20:00:00Z', '2024-05-01T21:00:00Z', 's1'),
        ('a', 's1_1', 'Early', NULL, '2024-05-01T18:00:00Z', '2024-05-01T19:00:00Z', 's1'),
        ('c', 's1_2', 'Elsewhere', NULL, '2024-05-01T18:00:00Z', '2024-05-01T19:00:00Z', 's1');
    `);
    const [row] = await reader.matchedChannels(['s1_1']);
    const programs = await reader.programs(row, 'L1');
    expect(programs.map((p) => [p.title, p.description])).toEqual([['Early', null], ['Late', 'A long story about the news of the day']]);
  });
});

describe('the cache file of a link', () => {
  it('lists its guide channels by name and reads a channel\'s programmes from it', async () => {
    const cache = await SqlJsFile.create(`
      CREATE TABLE epg_channels (id TEXT PRIMARY KEY, display_name TEXT, icon_url TEXT);
      CREATE TABLE programs (id TEXT PRIMARY KEY, stream_id TEXT, title TEXT, subtitle TEXT, description TEXT, start TEXT, end TEXT);
      INSERT INTO epg_channels VALUES ('zeta.tv', 'zeta', NULL), ('alpha.tv', 'Alpha', 'http://logo.test/a.png'), ('bare.tv', '', NULL);
      INSERT INTO programs VALUES ('p2', 'alpha.tv', 'Second', NULL, NULL, '2024-05-01T19:00:00Z', '2024-05-01T20:00:00Z'),
        ('p1', 'alpha.tv', 'First', 'Episode 1', NULL, '2024-05-01T18:00:00Z', '2024-05-01T19:00:00Z');
    `);
    const opened = [];
    const reader = createMatchesReader({ query: () => { throw new Error('not the library'); }, openSql: async (connection) => { opened.push(connection); return cache.connect(); } });
    const rows = nameOrder(await reader.cacheChannels('L1')).first(3);
    expect(rows.map((row) => [row.name, row.guideId])).toEqual([['Alpha', 'alpha.tv'], ['bare.tv', 'bare.tv'], ['zeta', 'zeta.tv']]);
    expect((await reader.programs(rows[0], 'L1')).map((p) => [p.title, p.subtitle])).toEqual([['First', 'Episode 1'], ['Second', null]]);
    expect(opened).toEqual(['sqlite:epg_cache_L1.db', 'sqlite:epg_cache_L1.db']);
    await expect(reader.cacheChannels('../kemra')).rejects.toThrow(/Invalid EPG link id/);
  });
});

describe('the name order of the rows', () => {
  // Names with numbers, accents and cases, each given four times so equal names meet; the key tells the read order.
  const names = ['Channel 10', 'channel 2', 'Éclair', 'eclair', 'Zulu', 'alpha', 'Channel 1', 'ZULU'];
  const rows = Array.from({ length: 400 }, (_, i) => ({ key: i, name: `${names[(i * 7) % names.length]}${i % 50 === 0 ? '' : ` ${i % 3}`}` }));
  const collator = new Intl.Collator(undefined, { sensitivity: 'base', numeric: true });
  const sortedAll = [...rows].sort((a, b) => collator.compare(a.name, b.name)).map((row) => row.key);

  it.each([1, 10, 24, 25, 100, 400, 500])('answers the first %i as a stable sort of them all does', (count) => {
    expect(nameOrder(rows).first(count).map((row) => row.key)).toEqual(sortedAll.slice(0, count));
  });

  it('keeps its answers when a deeper page has sorted it whole', () => {
    const order = nameOrder(rows);
    expect(order.first(10).map((row) => row.key)).toEqual(sortedAll.slice(0, 10));
    expect(order.first(300).map((row) => row.key)).toEqual(sortedAll.slice(0, 300));
    expect(order.first(20).map((row) => row.key)).toEqual(sortedAll.slice(0, 20));
    expect(rows.map((row) => row.key)).toEqual(Array.from({ length: 400 }, (_, i) => i));
  });
});

describe('searching the rows', () => {
  const rows = [{ name: 'BBC One', guideId: 'bbc1.uk' }, { name: 'Arte', guideId: 'arte.fr' }, { name: 'Das Erste', guideId: '' }];
  it.each([
    ['bbc', ['BBC One']],
    ['.FR', ['Arte']],
    ['  ', ['BBC One', 'Arte', 'Das Erste']],
    ['erste', ['Das Erste']],
    ['none', []],
  ])('%j finds %j', (text, found) => {
    expect(filterRows(rows, text).map((row) => row.name)).toEqual(found);
  });
});
