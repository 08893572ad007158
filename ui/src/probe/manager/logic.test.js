import { describe, expect, it, vi } from 'vitest';
import { openLibrary } from '../../test/libraryHarness.js';
import { buildFailoverSortPlan, planPriorities } from './qualitySort.js';
import { buildCsvReport, buildM3uReport, guideUrlOf } from './reports.js';
import { createSportsLinks } from './sportsLinks.js';
import { buildProbeInputs, loadTargetChannels } from './targets.js';
import { visibleResults } from './results.js';

async function seeded() {
  const { db, file } = await openLibrary();
  file.exec(`
    INSERT INTO channels (stream_id, source_id, category_ids, name, enabled) VALUES
      ('a1', 'a', '["c1"]', 'A One', 1), ('a2', 'a', '["c2"]', 'A Two', 0), ('a3', 'a', '["c1"]', 'A Three', 1),
      ('b1', 'b', '["c9"]', 'B One', 1), ('off1', 'off', '["c1"]', 'Off One', 1);
    INSERT INTO channelMetadata (stream_id, source_id, quality_label) VALUES ('a3', 'a', '720p');
    INSERT INTO failover_group_members (group_id, stream_id, priority) VALUES ('g', 'a2', 0), ('g', 'a3', 1), ('g', 'off1', 2);
  `);
  return { query: (sql, values) => db.query(sql, values), file };
}

const SOURCES = [{ id: 'a' }, { id: 'b' }];
const ids = (channels) => channels.map((channel) => channel.stream_id);

describe('target channels', () => {
  const initial = [
    { stream_id: 'x', enabled: true }, { stream_id: 'y', enabled: false }, { stream_id: 'z', enabled: 0 },
    { stream_id: 'a3', enabled: true },
  ];
  it.each([
    ['enabled', {}, ['a1', 'a3', 'b1']],
    ['enabled', { sourceIds: ['a'], categoryIds: ['c1'] }, ['a1', 'a3']],
    ['missing-badges', {}, ['a1', 'b1']],
    ['dead-only', {}, ['a2']],
    ['all-including-dead', { sourceIds: ['a'] }, ['a1', 'a2', 'a3']],
    ['failover', {}, ['a2', 'a3']],
    ['failover', { failoverFilter: 'missing-badges' }, ['a2']],
    ['failover', { sources: [] }, ['a2', 'a3', 'off1']],
    // An opening list is filtered only by the enabled flag, badges aside; group scopes ignore it.
    ['enabled', { initialChannels: initial }, ['x', 'a3']],
    ['missing-badges', { initialChannels: initial }, ['x', 'a3']],
    ['dead-only', { initialChannels: initial }, ['y', 'z']],
    ['all-including-dead', { initialChannels: initial }, ['x', 'y', 'z', 'a3']],
    ['failover', { initialChannels: initial }, ['a2', 'a3']],
    ['sports-linked', {}, []],
  ])('%s %o', async (scope, extra, expected) => {
    const { query } = await seeded();
    expect(ids(await loadTargetChannels(query, { scope, sources: SOURCES, ...extra }))).toEqual(expected);
  });
});

describe('probe inputs', () => {
  it('builds Xtream live addresses, resolves portal handles and picks user agents', async () => {
    const sourcesById = new Map([
      ['x', { id: 'x', type: 'xtream', url: 'http://127.0.0.1:9//', username: 'a&b', password: 'p#w', user_agent: 'XUA' }],
      ['s', { id: 's', type: 'stalker' }],
    ]);
    const resolvePlayUrl = vi.fn(async (sourceId, url) => {
      if (url === 'broken') throw new Error('portal down');
      return { url: `http://127.0.0.1:9/${url}`, userAgent: 'MAG' };
    });
    const inputs = await buildProbeInputs([
      { stream_id: 'x_5', source_id: 'x', name: 'X', alias: 'Ex', category_ids: [3], direct_url: '' },
      { stream_id: 's1', source_id: 's', name: 'S', direct_url: 'stalker_1' },
      { stream_id: 's2', source_id: 's', name: 'S2', direct_url: 'broken' },
      { stream_id: 'm1', source_id: 'm', name: 'M', direct_url: 'http://127.0.0.1:9/m' },
    ], { sourcesById, globalUserAgent: ' ', resolvePlayUrl });
    expect(inputs.map(({ stream_id, name, url, user_agent, category_id }) => [stream_id, name, url, user_agent, category_id])).toEqual([
      ['x_5', 'Ex', 'http://127.0.0.1:9/live/a%26b/p%23w/5.ts', 'XUA', '3'],
      ['s1', 'S', 'http://127.0.0.1:9/stalker_1', 'MAG', null],
      ['s2', 'S2', 'broken', 'VLC/3.0.18 LibVLC/3.0.18', null],
      ['m1', 'M', 'http://127.0.0.1:9/m', 'VLC/3.0.18 LibVLC/3.0.18', null],
    ]);
    expect(resolvePlayUrl).toHaveBeenCalledTimes(2);
  });
});

describe('quality sort', () => {
  it('puts the best first and keeps equal members in their order, primary first', async () => {
    const { query, file } = await seeded();
    // Ids in the opposite order of the priorities: ties follow the priorities.
    file.exec(`
      INSERT INTO failover_group_members (id, group_id, stream_id, priority) VALUES
        (100, 'h', 'h3', 2), (101, 'h', 'h2', 1), (102, 'h', 'h1', 0), (103, 'h', 'h4', 3);
      INSERT INTO channelMetadata (stream_id, source_id, resolution_width, resolution_height, video_bitrate_kbps, bitrate_kbps)
        VALUES ('h4', 'a', 1920, 1080, 3000, NULL), ('h3', 'a', 1280, 720, 8000, NULL), ('h2', 'a', NULL, NULL, NULL, 12000);
    `);
    const order = async (mode) => (await buildFailoverSortPlan(query, mode)).find((group) => group.key === 'h');
    const byResolution = await order('resolution');
    expect(byResolution.channels.map((c) => c.streamId)).toEqual(['h4', 'h3', 'h2', 'h1']);
    expect(byResolution.channels[0].quality).toBe('1920×1080 · 3.0 Mbps');
    expect((await order('bitrate')).channels.map((c) => c.streamId)).toEqual(['h2', 'h3', 'h4', 'h1']);
    const plain = (await buildFailoverSortPlan(query, 'resolution')).find((group) => group.key === 'g');
    // A label without a measured size counts as unmeasured.
    expect(plain.channels.map((c) => c.streamId)).toEqual(['a2', 'a3', 'off1']);
    expect(planPriorities([byResolution])).toEqual([
      { id: 103, priority: 0 }, { id: 100, priority: 1 }, { id: 101, priority: 2 }, { id: 102, priority: 3 },
    ]);
  });

  it('unmeasured members keep the primary', async () => {
    const { query, file } = await seeded();
    file.exec(`INSERT INTO failover_group_members (id, group_id, stream_id, priority) VALUES
      (200, 'u', 'u2', 1), (201, 'u', 'u1', 0), (202, 'u', 'u3', 2)`);
    const group = (await buildFailoverSortPlan(query, 'bitrate')).find((entry) => entry.key === 'u');
    expect(group.channels.map((c) => c.streamId)).toEqual(['u1', 'u2', 'u3']);
  });
});

describe('reports', () => {
  it('CSV: quoted names with doubled quotes, formula cells made text, totals summed', () => {
    const csv = buildCsvReport([
      { name: 'Say "Hi"', status: 'alive', resolution: '1080p', fps: 25, video_bitrate_kbps: 3000, audio_bitrate_kbps: 128, latency_ms: 40, url: 'http://h/1' },
      { name: '=cmd|" /C calc"!A0', status: 'dead', error_reason: '+HTTP 404', url: '@x' },
    ]).split('\n');
    expect(csv[0]).toBe('Name,Status,Resolution,FPS,Video Codec,Video Bitrate (kbps),Audio Codec,Audio Layout,Audio Bitrate (kbps),Total Bitrate (kbps),Latency (ms),Error,URL');
    expect(csv[1]).toBe('"Say ""Hi""",alive,1080p,25,,3000,,,128,3128,40,"","http://h/1"');
    expect(csv[2]).toBe(`"'=cmd|"" /C calc""!A0",dead,,,,,,,,,,"'+HTTP 404","'@x"`);
  });

  const m3u = (results, extra = {}) => buildM3uReport(results, {
    channelsById: new Map([
      ['a1', { stream_id: 'a1', source_id: 'a', name: 'News, "Live"\n#EXTINF:-1,Evil', epg_channel_id: 'n"1', channel_num: 0,
        category_ids: ['c1'], tv_archive: 1, tv_archive_duration: 72 }],
    ]),
    categoriesById: new Map([['c1', { category_id: 'c1', category_name: 'World "News"' }]]),
    sourcesById: new Map([['a', { id: 'a', user_agent: 'UA' }]]),
    ...extra,
  });

  it('M3U: alive entries only, one line per value, quotes turned to apostrophes', () => {
    const playlist = m3u([
      { stream_id: 'a1', source_id: 'a', status: 'alive', url: 'http://h/a1\r\n' },
      { stream_id: 'a2', source_id: 'a', status: 'dead', url: 'http://h/a2' },
    ]);
    expect(playlist.count).toBe(1);
    expect(playlist.text.split('\n')).toEqual([
      '#EXTM3U',
      `#EXTINF:-1 tvg-id="n'1" tvg-name="News 'Live'#EXTINF:-1Evil" tvg-chno="0" group-title="World 'News'" catchup="default" catchup-days="3",News, "Live"#EXTINF:-1,Evil`,
      '#EXTVLCOPT:http-user-agent=UA',
      'http://h/a1',
    ]);
    expect(m3u([{ stream_id: 'a2', status: 'dead' }])).toBeNull();
  });

  it.each([
    ['two sources: a bare header', null, '#EXTM3U'],
    ['one source with a guide', { epg_url: 'http://g/e.xml' }, '#EXTM3U x-tvg-url="http://g/e.xml" url-tvg="http://g/e.xml"'],
    ['one Xtream account', { type: 'xtream', url: 'http://x/', username: 'u&1', password: 'p w' },
      '#EXTM3U x-tvg-url="http://x/xmltv.php?username=u%261&password=p%20w" url-tvg="http://x/xmltv.php?username=u%261&password=p%20w"'],
  ])('%s', (_, guideSource, header) => {
    expect(m3u([{ stream_id: 'zz', name: 'Z', status: 'alive', url: 'http://h/z' }], { guideSource }).text.split('\n')[0]).toBe(header);
    expect(guideUrlOf(guideSource) ?? null).toBe(header === '#EXTM3U' ? null : header.match(/x-tvg-url="([^"]*)"/)[1]);
  });
});

describe('team-linked channels', () => {
  it('lists enabled leagues, reads a league\'s links and sorts each team, writing through the sports seam', async () => {
    const { query, file } = await seeded();
    file.exec(`
      INSERT INTO team_channel_links (id, league_id, team_id, stream_id, channel_name, priority) VALUES
        ('1', 'nfl', 'kc', 'a1', 'KC One', 1), ('2', 'nfl', 'kc', 'a3', 'KC Three', 0),
        ('3', 'nba', 'bos', 'b1', 'Boston', 0), ('4', 'nhl', 'tor', 'a2', 'Toronto', 0);
      INSERT INTO channelMetadata (stream_id, source_id, resolution_width, resolution_height) VALUES ('a1', 'a', 1920, 1080);
    `);
    const sports = {
      enabledLeagues: () => ['nfl', 'nba'],
      leagueName: (id) => ({ nfl: 'NFL' })[id],
      reorderTeamLinks: vi.fn(async () => {}),
    };
    const links = createSportsLinks(query, sports);
    expect(await links.leagues()).toEqual([{ id: 'nba', name: 'nba' }, { id: 'nfl', name: 'NFL' }]);
    expect(await links.streamIds('nfl')).toEqual(['a3', 'a1']);
    expect(await links.streamIds('all')).toHaveLength(4);
    const plan = await links.buildSortPlan('resolution', 'nfl');
    expect(plan.map((group) => [group.label, group.channels.map((c) => c.streamId)])).toEqual([['nfl · kc', ['a1', 'a3']]]);
    await links.applySortPlan(plan);
    expect(sports.reorderTeamLinks).toHaveBeenCalledWith('nfl', 'kc', ['a1', 'a3']);
  });
});

describe('results search', () => {
  const results = [
    { stream_id: 'a', name: 'Alpha FHD', status: 'alive', quality_label: '1080p', video_codec: 'H264', video_bitrate_kbps: 4499.6 },
    { stream_id: 'b', name: 'Beta', status: 'dead', category_name: 'Sports' },
    { stream_id: 'c', name: 'Gamma', status: 'alive', quality_label: '720p', audio_bitrate_kbps: 128 },
  ];
  it.each([
    ['a name, in any case', 'fhd', ['a']],
    ['a category', 'SPORT', ['b']],
    ['a quality', '720', ['c']],
    ['a codec', 'h26', ['a']],
    ['a rounded bitrate', '4500', ['a']],
    ['an audio bitrate', '128', ['c']],
    ['nothing across two texts', 'fhd1080', []],
    ['all for blanks', '  ', ['a', 'b', 'c']],
  ])('finds %s', (_, search, expected) => {
    expect(ids(visibleResults(results, { search }))).toEqual(expected);
  });
});
