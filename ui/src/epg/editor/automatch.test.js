import { beforeEach, describe, expect, it } from 'vitest';
import i18n from '../../i18n/index.js';
import { openLibrary } from '../../test/libraryHarness.js';
import { createEpgStore } from '../epgStore.js';
import { matchNameOf } from '../matching.js';
import { loadMissingEpgChannels, missingEpgStatements, resolveFeedPin, runAutomatch } from './automatch.js';

const t = i18n.getFixedT('en', 'epg');
const noPause = async () => {};
let db;
let file;

beforeEach(async () => {
  ({ db, file } = await openLibrary());
});

const addChannel = (id, name, extra = {}) => db.execute(
  `INSERT INTO channels (stream_id, source_id, name, alias, stream_icon, epg_channel_id, category_ids, enabled, is_favorite)
   VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)`,
  [id, extra.source ?? 's1', name, extra.alias ?? null, extra.icon ?? null, extra.tvg ?? null,
    JSON.stringify(extra.categories ?? []), extra.enabled ?? 1, extra.favorite ?? 0],
);
const addGuide = (id, name, source = 's1', icon = null) => db.execute(
  'INSERT INTO epg_channels (id, display_name, icon_url, source_id) VALUES (?, ?, ?, ?)', [id, name, icon, source]);
const overrideOf = (id) => file.run(`SELECT * FROM epg_channel_overrides WHERE stream_id = '${id}'`)[0];

const run = (options, { links = [], openSql } = {}) => runAutomatch({
  store: createEpgStore({ db, now: () => 0, globalEpgLinks: () => links, openSql }),
  query: (sql, params) => db.query(sql, params),
  links,
  t,
  pause: noPause,
  options: { sourceId: 's1', matchSet: 'epg', enabledOnly: false, ...options },
});

describe('matchNameOf', () => {
  it.each([
    [' Alpha ', ' Mine ', 1, 'Mine'],
    ['Alpha', 'Mine', 0, 'Alpha'],
    ['Alpha', '  ', true, 'Alpha'],
    ['Alpha', 'Alpha', 1, 'Alpha'],
  ])('name %j alias %j flag %j -> %j', (name, alias, flag, expected) => {
    expect(matchNameOf(name, alias, flag)).toBe(expected);
  });
});

describe('resolveFeedPin', () => {
  const links = [{ id: 'L1', sourceIds: ['s1'] }, { id: 'L2', sourceIds: ['s9'] }];
  it.each([
    [null, 's1', null],
    ['s2', 's1', 's2'],
    ['global_epg_L1', 's1', 'global_epg_L1'],
    ['global_epg_L2', 's1', null],
    ['global_epg_L1', null, null],
    ['global_epg_L3', 's1', null],
  ])('%j for a channel of %j -> %j', (feed, source, pin) => {
    expect(resolveFeedPin(feed, source, links)).toBe(pin);
  });
});

describe('the missing-EPG statements', () => {
  beforeEach(async () => {
    await db.execute(`INSERT INTO categories (category_id, source_id, category_name, enabled) VALUES
      ('news', 's1', 'News', 1), ('sport', 's1', 'Sport', 1), ('off', 's1', 'Off', 0), ('kids', 's1', 'Kids', 1)`);
    const rows = [
      ['n1', 'News One', { categories: ['news'] }],
      ['s1x', 'Sport One', { categories: ['sport'] }],
      ['k1', 'Kids One', { categories: ['kids'] }],
      ['off1', 'Off One', { categories: ['off'] }],
      ['fav', 'Fav Off', { categories: ['off'], favorite: 1 }],
      ['dis', 'Disabled News', { categories: ['news'], enabled: 0 }],
      ['mapped', 'Mapped News', { categories: ['news'], tvg: 'mapped.tv' }],
      ['blankid', 'Blank Id', { categories: ['sport'], tvg: '  ' }],
      ['other', 'Other Source', { categories: ['news'], source: 's2' }],
    ];
    for (const [id, name, extra] of rows) await addChannel(id, name, extra);
    for (const [id, category] of [['n1', 'news'], ['s1x', 'sport'], ['k1', 'kids'], ['off1', 'off'], ['fav', 'off'],
      ['dis', 'news'], ['mapped', 'news'], ['blankid', 'sport']]) {
      await db.execute('INSERT INTO channel_categories (stream_id, source_id, category_id) VALUES (?, ?, ?)', [id, 's1', category]);
    }
    await db.execute("INSERT INTO epg_channel_overrides (stream_id, epg_channel_id) VALUES ('k1', 'kids.tv')");
  });

  const query = (sql, params) => db.query(sql, params);
  it.each([
    ['all', ['blankid', 'dis', 'n1', 's1x']],
    ['visible', ['blankid', 'n1', 's1x']],
    ['hidden', ['dis']],
  ])('two chosen categories, visibility %s', async (visibility, ids) => {
    const options = { scope: 'source', sourceId: 's1', categoryIds: ['news', 'sport'], visibility };
    const rows = await loadMissingEpgChannels(query, options);
    expect(rows.map((row) => row.stream_id).sort()).toEqual(ids);
    expect(Array.isArray(rows[0].category_ids)).toBe(true);
    const { count } = missingEpgStatements(options);
    expect(count.params).toEqual(['s1', '%"news"%', '%"sport"%']);
    expect((await query(count.sql, count.params))[0].cnt).toBe(ids.length);
  });

  it('a whole source with each visibility, and all sources', async () => {
    const ids = async (options) => (await loadMissingEpgChannels(query, options)).map((row) => row.stream_id).sort();
    expect(await ids({ scope: 'source', sourceId: 's1', visibility: 'visible' })).toEqual(['blankid', 'fav', 'n1', 's1x']);
    expect((await loadMissingEpgChannels(query, { scope: 'source', sourceId: 's1', visibility: 'visible' })).map((row) => row.name))
      .toEqual(['Blank Id', 'Fav Off', 'News One', 'Sport One']);
    expect(await ids({ scope: 'source', sourceId: 's1', visibility: 'hidden' })).toEqual(['dis', 'off1']);
    expect(await ids({ scope: 'all', sourceId: 's1', categoryIds: ['news'], visibility: 'all' }))
      .toEqual(['blankid', 'dis', 'fav', 'n1', 'off1', 'other', 's1x']);
  });
});

describe('an automatch run', () => {
  it.each([
    ['best 0.33 at 10% is skipped, candidates under 0.4 never count', 10, 'Alpha Sport Daily', 0,
      'Alpha News Live — best match 0% (below 10%)'],
    ['exactly 0.9 at 90% is applied', 90, 'Alpha News Live Bravo Charlie Delta Echo Foxtrot Golf Kilo', 1,
      'Alpha News Live Bravo Charlie Delta Echo Foxtrot Golf Hotel → Alpha News Live Bravo Charlie Delta Echo Foxtrot Golf Kilo (90%)'],
  ])('cleaning off: %s', async (_, threshold, guideName, matched, line) => {
    const channelName = matched ? 'Alpha News Live Bravo Charlie Delta Echo Foxtrot Golf Hotel' : 'Alpha News Live';
    await addChannel('c1', channelName);
    await addGuide('g1', guideName);
    const { result } = await run({ threshold });
    expect(result).toMatchObject({ matched, skipped: 1 - matched, errors: 0 });
    expect(result.details.map((entry) => entry.text)).toEqual([line]);
    expect(overrideOf('c1')?.epg_channel_id ?? null).toBe(matched ? 'g1' : null);
  });

  it.each([
    ['does not list the source: no pin', ['s9'], null],
    ['lists the source: pinned to the link', ['s1'], 'global_epg_L1'],
  ])('a global EPG link that %s', async (_, sourceIds, pin) => {
    await addChannel('c1', 'Glob One');
    const links = [{ id: 'L1', name: 'Big', saveEntireEpg: true, sourceIds }];
    const openSql = async () => ({
      select: async (sql) => (sql.includes('epg_channels') ? [{ id: 'glob.one', display_name: 'Glob One', icon_url: null }] : []),
    });
    const { result } = await run({ guideScope: 'all', threshold: 90 }, { links, openSql });
    expect(result.matched).toBe(1);
    expect(overrideOf('c1')).toMatchObject({ epg_channel_id: 'glob.one', epg_source_id: pin });
  });

  it('sets offset 0 and the guide icon, and its record puts every prior value back', async () => {
    await addChannel('c1', 'Provider Name', { alias: 'Delta Nine', icon: 'own.png' });
    await db.execute(`INSERT INTO epg_channel_overrides
      (stream_id, stream_icon, logo_background, logo_padding, timeshift_hours, epg_source_id, match_by_alias)
      VALUES ('c1', 'mine.png', 'dark', 'none', 2, 's2', 1)`);
    await addGuide('delta.nine', 'Delta Nine', 's1', 'guide.png');
    const store = createEpgStore({ db, now: () => 0, globalEpgLinks: () => [] });
    const { result } = await runAutomatch({
      store, query: (sql, params) => db.query(sql, params), t, pause: noPause,
      options: { sourceId: 's1', matchSet: 'epg', enabledOnly: false, threshold: 90 },
    });
    expect(overrideOf('c1')).toMatchObject({
      epg_channel_id: 'delta.nine', stream_icon: 'guide.png', timeshift_hours: 0, epg_source_id: null, match_by_alias: 1,
      logo_background: 'dark', logo_padding: 'none',
    });
    const { match } = result.details[0];
    expect(await store.unmatchChannel(match.streamId, match.epgChannelId, match.prior)).toBe('unmatched');
    expect(overrideOf('c1')).toMatchObject({
      epg_channel_id: null, stream_icon: 'mine.png', timeshift_hours: 2, epg_source_id: 's2', match_by_alias: 1,
      logo_background: 'dark', logo_padding: 'none',
    });
  });

  it('with no playlist icon and none from the guide, keeps the channel\'s own logo', async () => {
    await addChannel('c1', 'Echo Four', { icon: 'own.png' });
    await addGuide('echo.four', 'Echo Four');
    await run({ threshold: 90 });
    expect(overrideOf('c1').stream_icon).toBe('own.png');
  });

  it('with every channel hidden reports none and the hidden count', async () => {
    await addChannel('c1', 'Off One', { enabled: 0 });
    await addChannel('c2', 'Off Two', { enabled: '0' });
    await addGuide('g', 'Off One');
    const { result } = await run({ enabledOnly: true });
    expect(result).toMatchObject({ matched: 0, skipped: 0, errors: 0, ambiguous: 0, filtered: 2 });
    expect(result.details.map((entry) => entry.text)).toEqual([
      'No channels missing EPG in the selected scope.',
      '2 hidden channels were skipped — disabled channels, or channels whose categories are all disabled.',
    ]);
  });

  it('with cleaning on, puts a name fitting two feeds on the worklist and leaves it untouched', async () => {
    await addChannel('c1', 'UK: Nova Sport HD');
    await addGuide('nova.a', 'Nova Sport', 's1');
    await addGuide('nova.b', 'Nova Sport HD', 's2');
    const { result, worklist } = await run({ clean: true, guideScope: 'all', threshold: 90 });
    expect(result).toMatchObject({ matched: 0, ambiguous: 1 });
    expect(result.details[0].text).toBe('UK: Nova Sport HD — cleaned name “Nova Sport” fits 2 EPG channels — skipped');
    expect(worklist).toMatchObject([{ streamId: 'c1', cleanedName: 'Nova Sport', totalChoices: 2 }]);
    expect(overrideOf('c1')).toBeUndefined();
  });

  it.each([
    ['after the first channel, dropping the matches not yet written', 1, 0],
    ['never: the run ends after the last channel with every match written', Infinity, 3],
  ])('stops when asked to %s', async (_, askedAt, written) => {
    for (const name of ['Echo One', 'Echo Two', 'Echo Three']) {
      await addChannel(name, name);
      await addGuide(name.toLowerCase(), name);
    }
    let asked = 0;
    const { stopped } = await runAutomatch({
      store: createEpgStore({ db, now: () => 0, globalEpgLinks: () => [] }),
      query: (sql, params) => db.query(sql, params), t, pause: noPause,
      shouldStop: () => { asked += 1; return asked === askedAt; },
      options: { sourceId: 's1', matchSet: 'epg', enabledOnly: false, threshold: 90 },
    });
    expect(asked).toBe(Math.min(askedAt, 2));
    expect(Boolean(stopped)).toBe(written === 0);
    expect(file.run('SELECT COUNT(*) AS n FROM epg_channel_overrides')[0].n).toBe(written);
  });

  it('copies the guide of a library channel carrying the id, from the candidate\'s source only', async () => {
    await addChannel('c1', 'Echo One');
    await addChannel('carrier', 'Elsewhere', { tvg: 'echo.one', source: 's2' });
    await addChannel('near', 'Near', { tvg: 'echo.one' });
    await addGuide('echo.one', 'Echo One', 's1');
    for (const [id, stream] of [['x1', 'carrier'], ['x2', 'near']]) {
      await db.execute('INSERT INTO programs (id, stream_id, title, start, "end", source_id) VALUES (?, ?, ?, ?, ?, ?)',
        [id, stream, `From ${stream}`, '2024-01-01T10:00:00.000Z', '2024-01-01T11:00:00.000Z', 's1']);
    }
    await run({ threshold: 90 });
    expect(file.run("SELECT title FROM programs WHERE stream_id = 'c1'")).toEqual([{ title: 'From near' }]);
  });
});
