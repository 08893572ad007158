// @vitest-environment node
import { describe, expect, it } from 'vitest';
import {
  automatchEpgChannel, bestScoredCandidate, cleanChannelName, cleanKey, epgNameSimilarity, extractCountryTags,
  parseStripTags,
} from './matching.js';

const candidate = (display_name, extra = {}) => ({ id: display_name, display_name, source_id: 's1', ...extra });

describe('name cleaning', () => {
  it.each([
    ['Sky Sports Main Event UHD [UK]', 'Sky Sports Main Event', 'skysportsmainevent', ['UK']],
    ['UK: BBC One', 'BBC One', 'bbcone', ['UK']],
    ['BBC One |UK|', 'BBC One', 'bbcone', ['UK']],
    ['DE | Das Erste HD', 'Das Erste', 'daserste', ['DE']],
    ['||FR|| TF1 (backup)', 'TF1', 'tf1', ['FR']],
    ['HD | News 24 -', 'News 24', 'news24', []],
    ['Arte [HD]', 'Arte', 'arte', []],
  ])('%s cleans to %s', (name, cleaned, key, tags) => {
    expect(cleanChannelName(name)).toBe(cleaned);
    expect(cleanKey(name)).toBe(key);
    expect(extractCountryTags(name)).toEqual(tags);
  });

  it('strips the user\'s extra words as well', () => {
    expect(parseStripTags(['Premium; X', 'low\nRAW-'])).toEqual(['premium', 'x', 'low', 'raw']);
    expect(cleanChannelName('Sport 1 Premium', 'premium')).toBe('Sport 1');
  });
});

describe('scoring', () => {
  it.each([
    ['BBC One', 'BBC One HD', 1.2],
    ['The Channel', 'The Channel', 0],
    ['', 'BBC', 0],
    ['Sport', 'Sports', 0.2],
    ['Sky Sports News', 'Sky News', 0.8],
  ])('%s against %s scores %s', (a, b, score) => {
    expect(epgNameSimilarity(a, b)).toBeCloseTo(score, 6);
  });

  it('keeps the earlier of equal best candidates and ignores scores under 0.4', () => {
    const list = [candidate('Sky News'), candidate('News Sky'), candidate('Other')];
    expect(bestScoredCandidate('Sky News', list).display_name).toBe('Sky News');
    expect(bestScoredCandidate('Nothing alike', list)).toBeNull();
  });
});

describe('automatch', () => {
  it('takes the exact key with the fitting country tag', () => {
    const result = automatchEpgChannel('UK: BBC One', [candidate('BBC One |DE|'), candidate('BBC One |UK|')], 0.5);
    expect(result).toMatchObject({ via: 'clean-exact', ambiguous: false, match: { display_name: 'BBC One |UK|', score: 1 } });
  });

  it('calls a key with conflicting tags ambiguous instead of matching it', () => {
    const result = automatchEpgChannel('FR: Canal', [candidate('Canal [DE]')], 0.5);
    expect(result).toMatchObject({ match: null, ambiguous: true, totalChoices: 1, via: 'none' });
    expect(result.choices.map((c) => c.display_name)).toEqual(['Canal [DE]']);
  });

  it('scores every candidate at 0.2 but only those sharing a word above it', () => {
    const list = [candidate('Sports')];
    expect(automatchEpgChannel('Sport', list, 0.2).match).toMatchObject({ display_name: 'Sports', via: 'clean-scored' });
    expect(automatchEpgChannel('Sport', list, 0.25).match).toBeNull();
  });

  it('leaves out the stream being matched and names without a key', () => {
    const list = [candidate('Kids TV', { stream_id: 'me' }), candidate('Kids Zone')];
    expect(automatchEpgChannel('Kids TV', list, 0.3, [], 'me').match.display_name).toBe('Kids Zone');
    expect(automatchEpgChannel('HD [UK]', list, 0.3)).toMatchObject({ match: null, via: 'none', cleanedName: '' });
  });
});
