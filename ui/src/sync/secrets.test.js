import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { resolveSourceUserAgent } from './userAgent.js';
import { syncLog } from './syncLog.js';
import { openSyncFixture, rowsOf } from './testing.js';

const PASSWORD = 'p&ss#1';
let logged;
beforeEach(() => {
  logged = [];
  window.debug = { logFromRenderer: (line) => logged.push(line) };
  window.__debugLoggingEnabled = true;
});
afterEach(() => {
  delete window.debug;
  delete window.__debugLoggingEnabled;
});

const account = { id: 'x1', name: 'TV', type: 'xtream', url: 'http://tv.test', username: 'me', password: PASSWORD, enabled: true,
  backup_urls: [`http://me:${PASSWORD}@backup.test/get.php?username=me&password=${PASSWORD}`] };

function xtreamClient({ failStreams }) {
  return (config) => ({
    testConnection: async () => ({ success: true, info: { server_info: { url: '127.0.0.1', port: '80', server_protocol: 'http' } } }),
    getUserInfo: async () => ({ expiry_date: '2030-01-01', active_cons: '0', max_connections: '1' }),
    getLiveCategories: async () => [{ category_id: 'x1_1', category_name: 'News', source_id: 'x1' }],
    getLiveStreams: async () => {
      if (failStreams) throw new Error(`Failed to fetch ${config.baseUrl}/player_api.php?username=me&password=${PASSWORD}&action=get_live_streams`);
      return [{ stream_id: 'x1_101', source_id: 'x1', name: 'News 24', category_ids: ['x1_1'], direct_url: `${config.baseUrl}/live/me/${encodeURIComponent(PASSWORD)}/101.ts` }];
    },
  });
}

describe('credentials in logs and status texts', () => {
  it.each([
    ['a failing sync', true],
    ['a working sync with its guide import', false],
  ])('%s shows the password nowhere', async (_name, failStreams) => {
    const fx = await openSyncFixture({
      sources: [account], desktop: false, clients: { xtream: xtreamClient({ failStreams }) },
      commands: { stream_parse_epg: ({ epgUrl }) => { throw `Stream parse EPG failed: ${epgUrl} (connection refused)`; } },
    });
    const status = [];
    const result = await fx.engine.syncSource(account, (line) => status.push(line));
    expect(result.success).toBe(!failStreams);
    const texts = [...logged, ...status, result.error ?? '', rowsOf(fx.file, 'SELECT error FROM sourcesMeta')[0].error];
    expect(texts.length).toBeGreaterThan(5);
    for (const secret of [PASSWORD, encodeURIComponent(PASSWORD), 'ss#1', 'ss%231']) {
      expect(texts.filter((text) => text.includes(secret))).toEqual([]);
    }
    if (!failStreams) expect(fx.commandsCalled('stream_parse_epg')[0].args.epgUrl).toBe('http://127.0.0.1/xmltv.php?username=me&password=p%26ss%231');
  });
});

describe('a portal\'s MAC address', () => {
  it('shows in no line of a failing catalogue sync and its backup attempts', async () => {
    const mac = '00:1A:79:AB:CD:EF';
    const portal = { id: 'st', name: 'Portal', type: 'stalker', url: 'http://portal.test/c/', mac, enabled: true,
      backup_urls: [`http://backup.test/c/?mac=${encodeURIComponent(mac)}`] };
    const stalker = (config) => ({
      ensureToken: async () => { throw new Error(`handshake refused for ${config.mac} at ${config.baseUrl}`); },
    });
    const fx = await openSyncFixture({ sources: [portal], clients: { stalker } });
    const result = await fx.services.syncVodForSource(portal);
    expect(result.success).toBe(false);
    const texts = [...logged, result.error];
    expect(logged.some((line) => line.includes('Trying backup URL'))).toBe(true);
    for (const secret of [mac, encodeURIComponent(mac)]) expect(texts.filter((text) => text.includes(secret))).toEqual([]);
  });
});

describe('the sync log and the user agent', () => {
  it('writes nothing while debug logging is off', () => {
    window.__debugLoggingEnabled = false;
    syncLog('a line');
    expect(logged).toEqual([]);
    window.__debugLoggingEnabled = true;
    syncLog('a line', 'epg');
    expect(logged).toEqual(['[epg] a line']);
  });

  it.each([
    ['blank own agent: the trimmed global one', '   ', '  Agent/2  ', 'Agent/2'],
    ['own agent kept', 'Own/1', 'Agent/2', 'Own/1'],
    ['no global agent: unchanged', '', '  ', ''],
  ])('%s', (_name, own, global, expected) => {
    expect(resolveSourceUserAgent({ id: 's', user_agent: own }, { globalLiveTvUserAgent: global }).user_agent).toBe(expected);
  });
});
