// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { matchChannelPair, parseChannelName, qualityRank } from './channelNames.js';

describe('parseChannelName', () => {
  // name, country, feed, callsign, quality, clean name, tokens
  it.each([
    ['US| CNN HD', 'US', 'neutral', null, 'hd', 'cnn', ['cnn']],
    ['[US] CNN FHD', 'US', 'neutral', null, 'fhd', 'cnn', ['cnn']],
    ['[US] CNN', 'US', 'neutral', null, 'sd', 'cnn', ['cnn']],
    ['(UK) BBC One', 'UK', 'neutral', null, 'sd', 'bbc one', ['bbc', 'one']],
    ['US| CNN', 'US', 'neutral', null, 'sd', 'cnn', ['cnn']],
    ['USA: CNN', 'US', 'neutral', null, 'sd', 'cnn', ['cnn']],
    ['US: CNN', 'US', 'neutral', null, 'sd', 'cnn', ['cnn']],
    ['UK - ITV', 'UK', 'neutral', null, 'sd', 'itv', ['itv']],
    ['CNN', null, 'neutral', null, 'sd', 'cnn', ['cnn']],
    ['CNN (East)', null, 'east', null, 'sd', 'cnn', ['cnn']],
    ['CNN (E)', null, 'east', null, 'sd', 'cnn', ['cnn']],
    ['CNN East', null, 'east', null, 'sd', 'cnn', ['cnn']],
    ['CNN (W)', null, 'west', null, 'sd', 'cnn', ['cnn']],
    ['CNN West', null, 'west', null, 'sd', 'cnn', ['cnn']],
    ['ABC 7 (WABC)', null, 'neutral', 'WABC', 'sd', 'abc 7 wabc', ['abc', '7', 'wabc']],
    ['Live with Kelly KABC', null, 'neutral', null, 'sd', 'live with kelly kabc', ['live', 'with', 'kelly', 'kabc']],
    ['USA Network', 'US', 'neutral', null, 'sd', 'network', ['network']],
    ['CNN [HD]', null, 'neutral', null, 'hd', 'cnn []', ['cnn']],
    ['ESPN ᴿᴬᵂ', null, 'neutral', null, 'fhd', 'espn', ['espn']],
    ['A', null, 'neutral', null, 'sd', 'a', ['a']],
    ['★ LATINO | Canal 5 720p', 'LATIN', 'neutral', null, 'hd', 'canal 5', ['canal', '5']],
    ['  •• FOX News UHD (NY) ', null, 'east', null, '4k', 'fox news', ['fox', 'news']],
    ['KTLA 5 PST 1080i', null, 'west', 'KTLA', 'fhd', 'ktla 5', ['ktla', '5']],
    ['NBC (KNBC-DT) HEVC', null, 'neutral', 'KNBC', 'sd', 'nbc knbc', ['nbc', 'knbc']],
    ['ESPN ᴴᴰ ~ Live', null, 'neutral', null, 'hd', 'espn ~ live', ['espn', 'live']],
    ['Weather (WEST)', null, 'west', null, 'sd', 'weather', ['weather']],
  ])('%s', (name, country, feed, callsign, quality, cleanName, tokens) => {
    expect(parseChannelName(name, 'id-1')).toEqual({
      stream_id: 'id-1', rawName: name, country, feed, callsign, quality, cleanName, tokens,
    });
  });

  it('keeps the country prefix in the text when stripping is off, still setting the country', () => {
    expect(parseChannelName('US| CNN HD', 'x', false)).toMatchObject({ country: 'US', cleanName: 'us cnn', quality: 'hd' });
    expect(parseChannelName(undefined)).toMatchObject({ stream_id: '', rawName: '', cleanName: '', tokens: [] });
  });

  it('looks only at the first call-sign candidate', () => {
    // A parenthesised stop word hides a real call sign that follows.
    expect(parseChannelName('News (WIDE) WABC').callsign).toBeNull();
    expect(parseChannelName('Kids WNBC').callsign).toBeNull();
    expect(parseChannelName('wnbc kids').callsign).toBe('WNBC');
  });
});

describe('matchChannelPair applies the first rule that fits', () => {
  const p = (name) => parseChannelName(name);
  it.each([
    ['west never meets east or neutral', 'CNN West', 'CNN', null],
    ['west meets west', 'CNN West', 'CNN (W)', [0.98, 'Exact Match across Sources']],
    ['countries differ before names', 'US| CNN', 'UK| CNN', null],
    ['one country missing still matches', 'US| CNN', 'CNN', [0.98, 'Exact Match across Sources']],
    ['same call sign, other names', 'ABC 7 (WABC)', 'Eyewitness WABC', [0.98, 'Same Callsign (WABC)']],
    ['other call signs, equal names', 'ABC (WABC)', 'ABC (KABC)', null],
    ['quality variant', 'CNN HD', 'CNN FHD', [0.96, 'Quality Variant (HD / FHD)']],
    ['high token share', 'Sky Sports Main Event Extra', 'Sky Sports Main Event', [0.88, 'High Name Similarity']],
    ['partial token share', 'Sky Sports Action', 'Sky Sports Action Extra Plus', [0.76, 'Partial Name Match']],
    ['too few tokens shared', 'Sky Sports Action', 'Sky Cinema', null],
    ['no tokens', 'ᴴᴰ', 'HD', null],
  ])('%s', (_, left, right, expected) => {
    const match = matchChannelPair(p(left), p(right));
    expect(match && [match.score, match.reason]).toEqual(expected);
  });

  it('ranks qualities, unknown as hd', () => {
    expect(['4k', 'fhd', 'hd', 'sd', 'other', undefined].map(qualityRank)).toEqual([0, 1, 2, 3, 2, 2]);
  });
});
