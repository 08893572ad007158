import { describe, expect, it, vi } from 'vitest';
import { defaultSource } from './builtIn.js';
import {
  MATCH_TEXT_LIMIT, badgeColors, compileBadgeRules, convertColor, convertPattern, createBadgeMatcher, formatVideoSize,
  isLightColor, matchStreamBadges, parseBadgeSource,
} from './rules.js';

const labels = (badges) => badges.map((badge) => badge.label);
const filter = (name, pattern, extra = {}) => ({ name, pattern, isEnabled: true, ...extra });
const source = (filters, extra = {}) => ({ url: 'https://rules.test/a.json', name: 'a', isActive: true, payload: { filters }, ...extra });

describe('the default badge source', () => {
  const rules = compileBadgeRules([defaultSource()]);

  it('compiles every one of its filters', () => {
    expect(rules).toHaveLength(24);
  });

  it.each([
    ['Movie 2160p DV HDR10 TrueHD Atmos 7.1 Remux', ['4K', 'Remux', 'DV', 'TrueHD', '7.1']],
    ['REMUX 2160p', ['4K', 'Remux']],
    ['Film.2160p.UHD.BluRay.x265.HDR10.DTS-HD.MA.5.1', ['4K', 'BluRay', 'HDR10', 'DTS-HD MA', '5.1']],
    ['Show S01E01 1080p WEB-DL DDP5.1 Atmos', ['1080p', 'WEB-DL', 'Atmos', '5.1']],
    ['Movie 720p WEBRip AAC 2.0', ['720p', 'WEBRip']],
  ])('badges "%s" as %j', (title, expected) => {
    expect(labels(matchStreamBadges({ title }, rules))).toEqual(expected);
  });

  it('reads the name, title and description together', () => {
    const stream = { name: 'Torrentio\n2160p', title: 'Film', description: 'Remux' };
    expect(labels(matchStreamBadges(stream, rules))).toEqual(['4K', 'Remux']);
    expect(matchStreamBadges({ name: '  ' }, rules)).toEqual([]);
  });
});

describe('badge rules', () => {
  it('ignore case only where the pattern asks for it', () => {
    const rules = compileBadgeRules([source([filter('Remux', '\\bRemux\\b'), filter('Any', '(?i)\\bremux\\b')])]);
    expect(labels(matchStreamBadges({ name: 'REMUX' }, rules))).toEqual(['Any']);
  });

  it('turn inline flags into flags of the whole expression', () => {
    expect.soft(convertPattern('(?i)^a')).toEqual({ source: '^a', flags: 'i' });
    expect.soft(convertPattern('a(?im-sx)b(?s)c')).toEqual({ source: 'abc', flags: 'ims' });
    expect.soft(convertPattern('(?x)a b(?-i)c(?U)')).toEqual({ source: 'a bc', flags: '' });
    expect.soft(convertPattern('(?:a)(?=b)(?<!c)')).toEqual({ source: '(?:a)(?=b)(?<!c)', flags: '' });
    expect.soft(convertPattern('\\\\(?i)x\\(?i')).toEqual({ source: '\\\\x\\(?i', flags: 'i' });
  });

  it('fall back to the built-in table when no active source gives a rule', () => {
    const inactive = [{ ...defaultSource(), isActive: false }, source([filter('Mine', 'x')], { isActive: false })];
    const rules = compileBadgeRules(inactive);
    expect(rules).toEqual([]);
    expect(labels(matchStreamBadges({ name: 'Film 2160p HEVC 7.1' }, rules))).toEqual(['4K', 'HEVC', '7.1']);
  });

  it('add one badge per picture, else per label', () => {
    const rules = compileBadgeRules([source([
      filter('4K', '2160p', { imageURL: '/badges/uhd.svg' }),
      filter('UHD', 'UHD', { imageURL: '/badges/uhd.svg' }),
      filter('HDR', 'HDR'),
      filter('HDR', 'HDR10'),
    ])]);
    expect(labels(matchStreamBadges({ name: '2160p UHD HDR10' }, rules))).toEqual(['4K', 'HDR']);
  });

  it('skip disabled and unusable filters and a pattern that does not compile', () => {
    const rules = compileBadgeRules([source([
      filter('Broken', '(?i)([a-z'), filter('Off', 'a', { isEnabled: false }), filter('', 'a'), filter('Blank', ' '),
      filter('Fine', 'a'),
    ])]);
    expect(rules.map((rule) => rule.badge.label)).toEqual(['Fine']);
  });

  it('see only the first part of a long text', () => {
    const rules = compileBadgeRules([source([filter('Early', 'early'), filter('Late', 'late$')])]);
    const name = `early ${'x'.repeat(MATCH_TEXT_LIMIT)} late`;
    expect(labels(matchStreamBadges({ name }, rules))).toEqual(['Early']);
  });

  it('take their colours from the filter, alpha moved last, with defaults', () => {
    const [rule] = compileBadgeRules([source([filter('A', 'a', { tagColor: '#80FF0000', textColor: '#8F00', imageURL: '/a.svg' })])]);
    expect(rule.badge).toEqual({ label: 'A', color: '#FF000080', textColor: '#F008', borderColor: 'transparent', imageUrl: '/a.svg' });
    const [plain] = compileBadgeRules([source([filter('B', 'b')])]);
    expect(plain.badge).toEqual({ label: 'B', color: '#1A1A1A', textColor: '#fff', borderColor: 'transparent' });
  });
});

describe('the badge matcher', () => {
  it('compiles a source list once and matches a stream once per rule set', () => {
    const matcher = createBadgeMatcher();
    const sources = [defaultSource()];
    const rules = matcher.rulesFor(sources);
    expect(matcher.rulesFor(sources)).toBe(rules);
    expect(matcher.rulesFor([defaultSource()])).not.toBe(rules);
    const stream = { title: 'Movie 2160p DV HDR10 TrueHD Atmos 7.1 Remux' };
    expect(matcher.badgesOf(stream, rules)).toEqual(matchStreamBadges(stream, rules));

    const test = vi.fn(() => true);
    const counted = [{ pattern: { test }, badge: { label: 'X' } }];
    matcher.badgesOf(stream, counted);
    matcher.badgesOf(stream, counted);
    expect(test).toHaveBeenCalledTimes(1);
    // Another stream object, or the same stream under other rules, is matched afresh.
    matcher.badgesOf({ ...stream }, counted);
    matcher.badgesOf(stream, [...counted]);
    expect(test).toHaveBeenCalledTimes(3);
  });
});

describe('badge colours', () => {
  it.each([
    ['#80FF0000', '#FF000080'], ['#8F00', '#F008'], ['#ff0000', '#ff0000'], ['#fff', '#fff'], ['red', 'red'], ['', ''],
  ])('%s is written %s', (color, converted) => {
    expect(convertColor(color)).toBe(converted);
  });

  it.each([
    ['#fff', true], ['#FFFFFF', true], ['#ffd700', true], ['#ffffff00', true], ['#000', false], ['#4b5563', false],
    ['#ef4444', false], ['#ffff', false], ['white', false], [undefined, false],
  ])('%s is light: %s', (color, light) => {
    expect(isLightColor(color)).toBe(light);
  });

  it('paint text black on a light badge unless the badge names its text colour', () => {
    expect(badgeColors({ color: '#fff' })).toEqual({ background: '#fff', foreground: '#000000', border: 'transparent' });
    expect(badgeColors({})).toEqual({ background: '#1a1a1a', foreground: '#ffffff', border: 'transparent' });
    expect(badgeColors({ color: '#fff', textColor: '#f00', borderColor: '#0f0' }).foreground).toBe('#f00');
  });
});

it.each([
  [1_610_612_736, '1.5 GB'], [524_288_000, '500 MB'], [734_003_200, '700 MB'], [1024 ** 3, '1.0 GB'], [0, null], [undefined, null], ['x', null],
])('a video of %s bytes is %s', (bytes, label) => {
  expect(formatVideoSize(bytes)).toBe(label);
});

describe('reading a rule file', () => {
  it.each([
    ['{', 'invalidJson'],
    ['{"groups": []}', 'missingFilters'],
    ['null', 'missingFilters'],
    ['{"filters": [{"name": "A"}, {"pattern": "a"}, {"name": " ", "pattern": "a"}]}', 'noUsableFilters'],
  ])('%s fails with %s', (text, error) => {
    expect(parseBadgeSource(text)).toEqual({ ok: false, error });
  });

  it('turns every member into text, with ids by position', () => {
    const text = JSON.stringify({
      filters: [{ name: 'A', pattern: 'a', tagColor: 5 }, 'junk', { id: 'x', name: 'B', pattern: 'b', isEnabled: false }],
      groups: [{ name: 'G' }, { id: 'h', isExpanded: false }],
    });
    const { ok, payload } = parseBadgeSource(text);
    expect(ok).toBe(true);
    expect(payload.filters.map((f) => [f.id, f.name, f.isEnabled, f.tagColor, f.imageURL])).toEqual([
      ['f0', 'A', true, '5', ''], ['x', 'B', false, '', ''],
    ]);
    expect(payload.groups.map((g) => [g.id, g.name, g.isExpanded])).toEqual([['g0', 'G', true], ['h', '', false]]);
  });
});
