import { describe, expect, it } from 'vitest';
import { openLibrary } from '../../test/libraryHarness.js';
import { parseChannelName } from './channelNames.js';
import { clusterOf, createChannelGrouping } from './grouping.js';

describe('cluster keys', () => {
  const key = (name, options) => clusterOf(parseChannelName(name), options);
  it.each([
    ['same_only: a prefix is a country part', 'US| CNN HD', {}, 'NAME:cnn:US:EAST_MAIN', 'Cnn'],
    ['same_only: no prefix is ANY', 'CNN', {}, 'NAME:cnn:ANY:EAST_MAIN', 'Cnn'],
    ['acceptable_set: every accepted country is SET', 'US: CNN', { countryMode: 'acceptable_set', acceptableCountries: ['us'] }, 'NAME:cnn:SET:EAST_MAIN', 'Cnn'],
    ['acceptable_set: outside the set is left out', 'UK: CNN', { countryMode: 'acceptable_set', acceptableCountries: ['US'] }, null],
    ['acceptable_set: no country is not outside', 'CNN', { countryMode: 'acceptable_set', acceptableCountries: ['US'] }, 'NAME:cnn:SET:EAST_MAIN', 'Cnn'],
    ['acceptable_set with an empty list keeps all', 'UK: CNN', { countryMode: 'acceptable_set', acceptableCountries: [] }, 'NAME:cnn:SET:EAST_MAIN', 'Cnn'],
    ['merge: east joins neutral', 'CNN East', {}, 'NAME:cnn:ANY:EAST_MAIN', 'Cnn'],
    ['merge: west apart, named', 'CNN West', { feedMode: 'merge_neutral_east' }, 'NAME:cnn:ANY:WEST', 'Cnn (West)'],
    ['combine_all: one bucket', 'CNN (W)', { feedMode: 'combine_all' }, 'NAME:cnn:ANY:ALL', 'Cnn'],
    ['strictFeedSeparation false is combine_all', 'CNN (W)', { strictFeedSeparation: false }, 'NAME:cnn:ANY:ALL', 'Cnn'],
    ['strictFeedSeparation true is merge', 'CNN (W)', { strictFeedSeparation: true }, 'NAME:cnn:ANY:WEST', 'Cnn (West)'],
    ['strict: east', 'CNN (E)', { feedMode: 'strict_separate' }, 'NAME:cnn:ANY:east', 'Cnn (East)'],
    ['strict: neutral', 'CNN', { feedMode: 'strict_separate' }, 'NAME:cnn:ANY:neutral', 'Cnn'],
    ['strict: west', 'CNN West', { feedMode: 'strict_separate' }, 'NAME:cnn:ANY:west', 'Cnn (West)'],
    ['call sign', 'ABC 7 (WABC)', {}, 'CALL:WABC:ANY:EAST_MAIN', 'ABC 7 WABC'],
    ['call sign matching off', 'ABC 7 (WABC)', { matchByCallsign: false }, 'NAME:abc 7 wabc:ANY:EAST_MAIN', 'Abc 7 Wabc'],
    ['quality variants kept apart', 'Fox News FHD', { groupQualityVariants: false }, 'NAME:fox news:ANY:EAST_MAIN:fhd', 'Fox News FHD'],
    ['one character is never clustered', 'A', {}, null],
  ])('%s', (_, name, options, expectedKey, expectedName) => {
    const place = key(name, options);
    expect(place?.key ?? null).toBe(expectedKey);
    if (expectedName) expect(place.name).toBe(expectedName);
  });
});

// stream id, source, name, category ids, enabled
const CHANNELS = [
  ['c1', 's1', 'US| CNN HD', '["news"]', 1],
  ['c2', 's2', '[US] CNN FHD', '["news2"]', 1],
  ['c3', 's1', 'CNN', '["news"]', 1],
  ['c4', 's1', 'US: CNN 4K', '["hidden"]', 1],
  ['c5', 's1', 'US: CNN SD', '[]', 1],
  ['c6', 's1', 'US| CNN', '["news"]', 0],
  ['c7', 'off', 'US| CNN', '["news"]', 1],
  ['w1', 's1', 'ABC 7 (WABC)', '["local"]', 1],
  ['w2', 's2', 'Eyewitness News WABC HD', '["news2"]', 1],
  ['k1', 's2', 'ABC 7 (KABC)', '["news2"]', 1],
  ['x1', 's1', 'Sky Sports Action', '["sport"]', 1],
  ['x2', 's2', 'Sky Sports Action HD', '["news2"]', 1],
  ['x3', 's2', 'Sky Sports Action Extra Plus', '["news2"]', 1],
  ['x4', 's1', 'Sky Cinema Action', '["sport"]', 1],
  ['e1', 's1', 'ESPN', '["sport"]', 1],
  ['e2', 's2', 'ESPN ᴿᴬᵂ', '["news2"]', 1],
  ['e3', 's2', 'ESPN West', '["news2"]', 1],
];

async function setup({ groups = [], sources = [{ id: 's1' }, { id: 's2', enabled: true }, { id: 'off', enabled: false }] } = {}) {
  const { db, file } = await openLibrary();
  for (const [id, source, name, categories, enabled] of CHANNELS) {
    file.run('INSERT INTO channels (stream_id, source_id, name, category_ids, enabled) VALUES (?, ?, ?, ?, ?)', [
      id, source, name, categories, enabled,
    ]);
  }
  for (const [id, source, enabled] of [['news', 's1', 1], ['hidden', 's1', 0], ['local', 's1', null], ['sport', 's1', 1], ['news2', 's2', 1]]) {
    file.run('INSERT INTO categories (category_id, source_id, category_name, enabled) VALUES (?, ?, ?, ?)', [id, source, id, enabled]);
  }
  for (const [groupId, name, streams] of groups) {
    file.run('INSERT INTO failover_groups (group_id, name, created_at) VALUES (?, ?, 1)', [groupId, name]);
    streams.forEach((stream, priority) => file.run(
      'INSERT INTO failover_group_members (group_id, stream_id, priority) VALUES (?, ?, ?)', [groupId, stream, priority],
    ));
  }
  return createChannelGrouping({ db, listSources: typeof sources === 'function' ? sources : async () => sources });
}

const ids = (list) => list.map((channel) => channel.stream_id);

describe('scan scope', () => {
  it.each([
    ['all enabled sources, no disabled channel or category', {}, ['c1', 'c2', 'c3', 'c5', 'w1', 'w2', 'k1', 'x1', 'x2', 'x3', 'x4', 'e1', 'e2', 'e3']],
    ['one source', { sourceIds: ['s1', 'off'] }, ['c1', 'c3', 'c5', 'w1', 'x1', 'x4', 'e1']],
    ['only a disabled source', { sourceIds: ['off'] }, []],
    ['categories', { categoryIds: ['news', 'local'] }, ['c1', 'c3', 'w1']],
  ])('%s', async (_, options, expected) => {
    const grouping = await setup();
    expect(ids(await grouping.loadScanChannels(options)).sort()).toEqual([...expected].sort());
  });

  it('is empty when the sources cannot be read', async () => {
    const grouping = await setup({ sources: async () => { throw new Error('no bridge'); } });
    expect(await grouping.loadScanChannels()).toEqual([]);
    expect(await grouping.autoGroupChannels()).toEqual({ proposedGroups: [], existingAdditions: [] });
  });
});

describe('suggestBackupChannels', () => {
  it('keeps matches from 0.75 on, best score then best quality first', async () => {
    const grouping = await setup();
    const suggestions = await grouping.suggestBackupChannels({ stream_id: 'x1', name: 'ignored', alias: 'Sky Sports Action' });
    expect(suggestions.map((s) => [s.channel.stream_id, s.score, s.reason])).toEqual([
      ['x2', 0.96, 'Quality Variant (SD / HD)'],
      ['x3', 0.76, 'Partial Name Match'],
    ]);
    const local = await grouping.suggestBackupChannels({ stream_id: 'c3', name: 'CNN' });
    expect(local.map((s) => s.channel.stream_id)).toEqual(['c5', 'c2', 'c1']);
  });
});

describe('autoGroupChannels', () => {
  const summary = ({ proposedGroups, existingAdditions }) => ({
    proposed: proposedGroups.map((group) => [group.name, group.key, group.reason, group.channels.map((c) => `${c.stream_id}${c.priority}`).join(' ')]),
    additions: existingAdditions.map((entry) => [entry.groupName, entry.existingMemberCount, ids(entry.candidates.map((c) => c.channel)).sort()]),
  });

  it('proposes clusters of two or more, best quality as primary, sorted by name', async () => {
    const grouping = await setup();
    expect(summary(await grouping.autoGroupChannels())).toEqual({
      proposed: [
        ['ABC 7 WABC', 'CALL:WABC:ANY:EAST_MAIN', 'Callsign: WABC', 'w20 w11'],
        ['Cnn', 'NAME:cnn:US:EAST_MAIN', 'Identical Channel Feed', 'c20 c11 c52'],
        ['Espn', 'NAME:espn:ANY:EAST_MAIN', 'Identical Channel Feed', 'e20 e11'],
        ['Sky Sports Action', 'NAME:sky sports action:ANY:EAST_MAIN', 'Identical Channel Feed', 'x20 x11'],
      ],
      additions: [],
    });
  });

  it.each([
    ['country set joins the unprefixed CNN', { countryMode: 'acceptable_set', acceptableCountries: ['US'] }, ['ABC 7 WABC', 'Cnn', 'Espn', 'Sky Sports Action']],
    ['combine_all adds the west feed', { feedMode: 'combine_all' }, ['ABC 7 WABC', 'Cnn', 'Espn', 'Sky Sports Action']],
    ['quality variants apart leaves no pair', { groupQualityVariants: false }, []],
    ['minimum confidence above every proposal', { minConfidence: 0.96 }, []],
    ['minimum confidence at the proposals', { minConfidence: 0.95 }, ['ABC 7 WABC', 'Cnn', 'Espn', 'Sky Sports Action']],
  ])('%s', async (_, options, names) => {
    const grouping = await setup();
    const result = await grouping.autoGroupChannels(options);
    expect(result.proposedGroups.map((group) => group.name)).toEqual(names);
    if (options.feedMode === 'combine_all') {
      expect(result.proposedGroups[2].channels.map((c) => c.stream_id)).toEqual(['e2', 'e1', 'e3']);
    }
    if (options.countryMode) expect(ids(result.proposedGroups[1].channels)).toEqual(['c2', 'c1', 'c3', 'c5']);
  });

  it('offers a grouped cluster\'s loose channels to its groups instead of proposing it', async () => {
    const grouping = await setup({ groups: [['g1', 'News', ['c1', 'elsewhere']], ['g2', 'Local', ['w1']], ['g3', 'Both', ['x1', 'x2']]] });
    const result = await grouping.autoGroupChannels();
    expect(summary(result)).toEqual({
      proposed: [['Espn', 'NAME:espn:ANY:EAST_MAIN', 'Identical Channel Feed', 'e20 e11']],
      additions: [['News', 2, ['c2', 'c5']], ['Local', 1, ['w2']]],
    });
    expect(result.existingAdditions[0].candidates[0]).toMatchObject({ score: 0.95, reason: 'Identical Channel Feed' });
    const withCallsigns = await grouping.autoGroupChannels({ feedMode: 'strict_separate' });
    // No channel here is marked east, so separating the feeds changes nothing.
    expect(summary(withCallsigns).additions).toEqual(summary(result).additions);
  });
});
