import { describe, expect, it } from 'vitest';
import { diagTail } from './diag.js';
import { isLinkSite, linkRequestTitle } from './links.js';

describe('metadata links', () => {
  it.each([
    ['www.imdb.com', true],
    ['m.imdb.com', true],
    ['THETVDB.COM', true],
    ['www.themoviedb.org', true],
    ['trakt.tv', true],
    ['notimdb.com', false],
    ['imdb.com.evil.test', false],
    ['jf.test', false],
  ])('%s → %s', (host, expected) => {
    expect(isLinkSite(host)).toBe(expected);
  });

  it('asks for the link with a base-36 nonce', () => {
    expect(linkRequestTitle('https://www.imdb.com/title/tt1/', 36)).toBe('kemra-jf:open:10:https://www.imdb.com/title/tt1/');
  });
});

describe('diagTail', () => {
  it('keeps the last 14 in order, data cut to 300 characters, skipping what exceeds 2,500 characters', () => {
    const entries = Array.from({ length: 20 }, (_, i) => ({ kind: `k${i}`, at: i, data: i < 17 ? 'x'.repeat(1000) : { n: i } }));
    const tail = diagTail(entries);
    expect(tail.map((entry) => entry.kind)).toEqual(['k6', 'k7', 'k8', 'k9', 'k10', 'k11', 'k12', 'k17', 'k18', 'k19']);
    expect(tail[0].data).toHaveLength(300);
    expect(tail[9].data).toBe('{"n":19}');
    expect(tail.reduce((sum, entry) => sum + JSON.stringify(entry).length, 0)).toBeLessThanOrEqual(2500);
  });

  it('leaves data out when there is none', () => {
    expect(diagTail([{ kind: 'injected', at: 5, data: null }])).toEqual([{ kind: 'injected', at: 5 }]);
  });
});
