import { describe, expect, it } from 'vitest';
import { openLibrary } from '../../test/libraryHarness.js';
import { MemoryStorage } from '../../test/memoryStorage.js';
import { AUTOLINK_CONFIGS_PREF, DEFAULT_AUTOLINK_CONFIG, createLeagueAutoLinkConfigStore } from './autoLinkConfig.js';
import { createChannelSearch } from './candidates.js';

const CHANNELS = [
  ['b1', 's1', 'Buffalo Bills', null, '["c1"]', 1],
  ['b2', 's1', 'Bills Zone', null, '["c2"]', null],
  ['b3', 's1', 'Sports 7', 'Buffalo Bills Extra', 'c2, c3', 1],
  ['b4', 's1', 'Bills Off', null, '["c1"]', 0],
  ['b5', 's2', 'Bills Elsewhere', null, '["c1"]', 1],
  ['b6', 's3', 'Bills Disabled Source', null, '["c1"]', 1],
  ['777', 's1', 'Number Seven', null, '["c1"]', 1],
];

async function openSearch(sources = [{ id: 's1' }, { id: 's2', enabled: true }, { id: 's3', enabled: false }]) {
  const { db, file } = await openLibrary();
  for (const row of CHANNELS) {
    file.run('INSERT INTO channels (stream_id, source_id, name, alias, category_ids, enabled) VALUES (?, ?, ?, ?, ?, ?)', row);
  }
  return { db, file, search: createChannelSearch({ db, listSources: async () => sources }) };
}

const ids = (list) => list.map((entry) => entry.channel?.stream_id ?? entry.stream_id);
const bills = { id: '2', name: 'Buffalo Bills', shortName: 'Bills' };

describe('candidate searches', () => {
  it.each([
    ['every enabled source and category, best first', {}, ['b1', 'b3', 'b2', 'b5']],
    ['mode full searches the whole name', { matchMode: 'full' }, ['b1', 'b3']],
    ['one source', { sourceIds: ['s2'] }, ['b5']],
    ['a chosen source that is disabled: nothing', { sourceIds: ['s3'] }, []],
    ['a category named only by a list that is no JSON', { categoryIds: ['c3'] }, []],
    ['a category of JSON lists', { categoryIds: ['c2'] }, ['b2']],
  ])('%s', async (_, config, expected) => {
    const { search } = await openSearch();
    expect(ids(await search.findChannelCandidates(bills, config))).toEqual(expected);
  });

  it('suggests for a whole league from one query and sorts the teams into sure and to review', async () => {
    const { search, file } = await openSearch();
    const teams = [bills, { id: '9', name: 'Nobody Here' }, { id: '3', name: 'Seven Sevens' }];
    file.statements.length = 0;
    const result = await search.suggestLeagueLinks('nfl', teams, {});
    expect(file.statements.filter((sql) => sql.startsWith('SELECT'))).toHaveLength(1);
    expect(result.suggestions.map((s) => [s.team.id, ids(s.candidates), s.autoAssign])).toEqual([
      ['2', ['b1', 'b3', 'b2', 'b5'], true], ['9', [], false], ['3', [], false],
    ]);
    expect(result.autoAssigned.map((s) => s.team.id)).toEqual(['2']);
    expect(result.reviewable).toEqual([]);
  });

  it('without enabled sources every team is offered with nothing', async () => {
    const { search } = await openSearch([{ id: 's1', enabled: false }]);
    const result = await search.suggestLeagueLinks('nfl', [bills], {});
    expect(result.reviewable.map((s) => [s.team.id, s.best])).toEqual([['2', null]]);
  });

  it.each([
    ['a name', 'bills zone', ['b2']],
    ['an alias', 'extra', ['b3']],
    ['a stream id made of digits', ' 777 ', ['777']],
    ['nothing for blank text', '  ', []],
  ])('text search by %s', async (_, text, expected) => {
    const { search } = await openSearch();
    expect(ids(await search.searchChannelsByText(text))).toEqual(expected);
  });
});

describe('auto-link settings', () => {
  async function openConfigs({ pref, legacy } = {}) {
    const { db, file } = await openLibrary();
    if (pref !== undefined) file.run('INSERT INTO prefs (key, value) VALUES (?, ?)', [AUTOLINK_CONFIGS_PREF, pref]);
    const storage = new MemoryStorage();
    if (legacy !== undefined) storage.setItem('kemra_sports_autolink_configs_v1', legacy);
    const store = createLeagueAutoLinkConfigStore({ db, storage });
    const saved = () => file.run('SELECT value FROM prefs WHERE key = ?', [AUTOLINK_CONFIGS_PREF])[0]?.value;
    return { store, state: () => store.getState(), saved, storage };
  }

  it.each([
    ['nothing stored', {}, 'nba', DEFAULT_AUTOLINK_CONFIG, false],
    ['fields of the wrong type take the default', { pref: '{"nba":{"matchMode":"loose","minConfidence":"0.9","maxCandidatesPerTeam":2.5,"autoApply":true,"sourceIds":"s1"}}' },
      'nba', { ...DEFAULT_AUTOLINK_CONFIG, autoApply: true }, true],
    ['unreadable JSON counts as empty', { pref: '{oops' }, 'nba', DEFAULT_AUTOLINK_CONFIG, false],
    ['the old local copy is taken over', { legacy: '{"nfl":{"categoryIds":["c1"]}}' }, 'nfl', { ...DEFAULT_AUTOLINK_CONFIG, categoryIds: ['c1'] }, true],
    ['settings in the library win over an old local copy', { pref: '{"nfl":{"autoApply":true}}', legacy: '{"nfl":{"categoryIds":["c1"]}}' },
      'nfl', { ...DEFAULT_AUTOLINK_CONFIG, autoApply: true }, true],
  ])('%s', async (_, stored, league, expected, custom) => {
    const { state, storage, saved } = await openConfigs(stored);
    await Promise.all([state().ensureLoaded(), state().ensureLoaded()]);
    expect(state().getConfig(league)).toEqual({ ...expected, sourceIds: [...expected.sourceIds], categoryIds: [...expected.categoryIds] });
    expect(state().hasCustomConfig(league)).toBe(custom);
    expect(storage.getItem('kemra_sports_autolink_configs_v1')).toBeNull();
    if (stored.legacy) expect(JSON.parse(saved())).toEqual(JSON.parse(stored.pref ?? stored.legacy));
  });

  it('merges a change over the current settings, keeps lists left out, and resets', async () => {
    const { state, saved } = await openConfigs();
    await state().ensureLoaded();
    await state().setConfig('nba', { sourceIds: ['s1'], minConfidence: 0.9 });
    await state().setConfig('nba', { autoApply: true, sourceIds: undefined });
    expect(state().getConfig('nba')).toMatchObject({ sourceIds: ['s1'], minConfidence: 0.9, autoApply: true });
    expect(JSON.parse(saved()).nba.sourceIds).toEqual(['s1']);
    await state().resetConfig('nba');
    expect([state().hasCustomConfig('nba'), JSON.parse(saved())]).toEqual([false, {}]);
  });
});
