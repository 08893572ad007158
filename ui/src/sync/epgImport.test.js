import { describe, expect, it } from 'vitest';
import { createChannelMappings, formatProgress } from './epgImportApi.js';
import { clearEpgCacheOnly, loadFeedPins, syncAdditionalEpgWaterfall, syncM3uEpg, syncXtreamEpg } from './epgImport.js';
import { openSyncFixture, rowsOf, writeChannels } from './testing.js';

const NOW = Date.UTC(2024, 4, 1, 18);
const source = { id: 's1', name: 'Home', type: 'm3u', url: 'http://lists.test/a.m3u', auto_load_epg: true };
const channels = ['a', 'b', 'c'].map((id) => ({ stream_id: `s1_${id}`, source_id: 's1', name: ` Ch ${id} `, epg_channel_id: id === 'c' ? '' : `${id}.tv` }));

// The native importer on the test file: one current programme per mapped channel.
function importer(file, { fails = () => false, fills = () => true } = {}) {
  return ({ sourceId, epgUrl, channelMappings }) => {
    if (fails(epgUrl)) throw `Stream parse EPG failed: ${epgUrl} unreachable`;
    let inserted = 0;
    for (const mapping of channelMappings.filter((m) => fills(epgUrl, m))) {
      file.execute('INSERT OR REPLACE INTO programs (id, stream_id, title, start, "end", source_id) VALUES (?, ?, ?, ?, ?, ?)', [
        `${mapping.stream_id}_${epgUrl}`, mapping.stream_id, 'News', new Date(NOW - 3_600_000).toISOString(),
        new Date(NOW + 3_600_000).toISOString(), sourceId,
      ]);
      inserted += 1;
    }
    return { source_id: sourceId, total_programs: inserted, matched_programs: inserted, inserted_programs: inserted, unmatched_channels: 0 };
  };
}

async function fixture(options = {}) {
  const fx = await openSyncFixture({ sources: [source, { id: 's2', type: 'm3u' }], now: NOW, ...options });
  writeChannels(fx.file, channels);
  return fx;
}

describe('guide imports', () => {
  it('leaves channels pinned to another feed out of the mappings; a pin to a feed that is gone counts as none', async () => {
    const fx = await fixture({ settings: { globalEpgLinks: [{ id: 'L1' }] } });
    fx.file.execute(`INSERT INTO epg_channel_overrides (stream_id, epg_channel_id, epg_source_id, match_by_alias) VALUES
      ('s1_a', NULL, 's2', 0), ('s1_b', 'custom.b', 'global_epg_gone', 0), ('s1_c', NULL, 's1', 1)`);
    fx.file.execute("UPDATE channels SET alias = 'Alias C' WHERE stream_id = 's1_c'");
    Object.assign(fx.ctx, { invoke: wrap(fx, { stream_parse_epg: importer(fx.file) }) });
    expect(await syncM3uEpg(fx.ctx, source, 'http://g.test/e.xml', channels)).toBe(2);
    const [call] = fx.commandsCalled('stream_parse_epg');
    expect(call.args.channelMappings).toEqual([
      { epg_channel_id: 'custom.b', stream_id: 's1_b', channel_name: 'Ch b' },
      { epg_channel_id: 'Alias C', stream_id: 's1_c', channel_name: 'Alias C' },
    ]);
    expect(await loadFeedPins(fx.ctx)).toMatchObject({ unservableFeeds: ['global_epg_gone'], unpinnedStreamIds: ['s1_b'] });
  });

  it('the waterfall stops once every channel has a guide', async () => {
    const fx = await fixture();
    Object.assign(fx.ctx, { invoke: wrap(fx, { stream_parse_epg: importer(fx.file) }) });
    const total = await syncAdditionalEpgWaterfall(fx.ctx, { ...source, additional_epg_urls: ['', 'http://g1.test/e.xml', 'http://g2.test/e.xml', 'http://g3.test/e.xml'] }, channels);
    expect(total).toBe(3);
    expect(fx.commandsCalled('stream_parse_epg').map((call) => call.args.epgUrl)).toEqual(['http://g1.test/e.xml']);
    expect(fx.commandsCalled('stream_parse_epg')[0].args.clearExisting).toBe(false);
  });

  it('the waterfall sends the next guide only the channels still without one, and goes on past a failing URL', async () => {
    const fx = await fixture();
    Object.assign(fx.ctx, { invoke: wrap(fx, { stream_parse_epg: importer(fx.file, {
      fails: (url) => url.includes('g1'),
      fills: (url, m) => !url.includes('g2') || m.stream_id === 's1_a',
    }) }) });
    const total = await syncAdditionalEpgWaterfall(fx.ctx, { ...source, additional_epg_urls: ['http://g1.test/e.xml', 'http://g2.test/e.xml', 'http://g3.test/e.xml'] }, channels);
    expect(total).toBe(3);
    const sent = fx.commandsCalled('stream_parse_epg').map((call) => [call.args.epgUrl.match(/g\d/)[0], call.args.channelMappings.map((m) => m.stream_id)]);
    expect(sent).toEqual([
      ['g1', ['s1_a', 's1_b', 's1_c']], ['g1', ['s1_a', 's1_b', 's1_c']], // both scheme variants of the failing URL
      ['g2', ['s1_a', 's1_b', 's1_c']],
      ['g3', ['s1_b', 's1_c']],
    ]);
  });

  it('stores a working URL with the account password only in the metadata, never in the source record', async () => {
    const xtream = { id: 's1', name: 'TV', type: 'xtream', url: 'http://tv.test', username: 'me', password: 'p&ss#1', epg_url: '' };
    const fx = await fixture({ sources: [xtream] });
    Object.assign(fx.ctx, { invoke: wrap(fx, { stream_parse_epg: importer(fx.file, { fails: (url) => url.startsWith('http://127.0.0.1') }) }) });
    const count = await syncXtreamEpg(fx.ctx, xtream, channels, 'http://127.0.0.1/xmltv.php?username=me&password=p%26ss%231');
    expect(count).toBe(3);
    const working = 'https://127.0.0.1/xmltv.php?username=me&password=p%26ss%231';
    expect(rowsOf(fx.file, 'SELECT epg_url FROM sourcesMeta')[0].epg_url).toBe(working);
    expect(fx.storage.saved).toEqual([]);

    const playlist = { ...source, epg_url: 'https://g.test:80/e.xml' };
    Object.assign(fx.ctx, { invoke: wrap(fx, { stream_parse_epg: importer(fx.file) }) });
    fx.storage.sources = [playlist];
    await syncM3uEpg(fx.ctx, playlist, 'https://g.test:80/e.xml', channels);
    expect(fx.storage.saved.map((record) => record.epg_url)).toEqual(['http://g.test:80/e.xml']);
  });
});

describe('clearing the guide cache', () => {
  it('empties the guide tables and the caches of links with a safe id, and forgets their sync marks', async () => {
    const opened = [];
    const fx = await fixture({
      settings: { globalEpgLinks: [{ id: 'L1', url: 'http://g.test', lastSynced: 1, lastSyncResult: 'ok' }, { id: '../../kemra' }] },
      openDatabase: async (path) => {
        const statements = [];
        opened.push({ path, statements });
        return { execute: async (sql) => statements.push(sql), close: async () => {} };
      },
    });
    fx.storage.updateSettings = async (partial) => { fx.storage.settings = partial; };
    fx.file.execute("INSERT INTO programs (id, stream_id, title) VALUES ('p', 's1_a', 'News')");
    await clearEpgCacheOnly(fx.ctx);
    expect(rowsOf(fx.file, 'SELECT COUNT(*) AS n FROM programs')[0].n).toBe(0);
    expect(opened).toEqual([{ path: 'sqlite:epg_cache_L1.db', statements: ['DROP TABLE IF EXISTS epg_channels', 'DROP TABLE IF EXISTS programs', 'VACUUM'] }]);
    expect(fx.storage.settings).toEqual({ globalEpgLinks: [{ id: 'L1', url: 'http://g.test' }, { id: '../../kemra' }] });
    expect(fx.notices).toContain('programs:clear');
  });
});

describe('mappings and progress texts', () => {
  it('maps channels with a guide id or a name', () => {
    expect(createChannelMappings([{ stream_id: '1', epg_channel_id: 'x' }, { stream_id: '2', name: 'Two' }, { stream_id: '3' }])).toEqual([
      { epg_channel_id: 'x', stream_id: '1', channel_name: '' },
      { epg_channel_id: 'Two', stream_id: '2', channel_name: 'Two' },
    ]);
  });

  it.each([
    [{ phase: 'downloading', bytes_downloaded: 50, total_bytes: 200, programs_parsed: 0 }, '[Downloading] 25% 0 programs parsed'],
    [{ phase: 'inserting', total_bytes: 0, programs_parsed: 12000, programs_matched: 900, programs_inserted: 800, estimated_remaining_seconds: 61 },
      '[Inserting to DB] 12,000 programs parsed, 900 matched, 800 inserted (~2m remaining)'],
    [{ phase: 'streaming', total_bytes: 0, programs_parsed: 1 }, '[streaming] 1 programs parsed'],
  ])('%j', (payload, text) => {
    expect(formatProgress(payload)).toBe(text);
  });
});

function wrap(fx, extra) {
  const invoke = fx.ctx.invoke;
  const wrapped = async (cmd, args) => {
    if (!extra[cmd]) return invoke(cmd, args);
    fx.calls.push({ cmd, args });
    return extra[cmd](args);
  };
  // The guide API holds the bridge it was made with; give it the new one.
  fx.ctx.epg = createApi(wrapped);
  return wrapped;
}

import { createEpgImportApi } from './epgImportApi.js';
const createApi = (invoke) => createEpgImportApi({ invoke, listen: async () => () => {} });
