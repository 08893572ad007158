import { afterEach, describe, expect, it, vi } from 'vitest';
import { defaultPayload, defaultSourceUrl } from './builtIn.js';
import {
  fetchBadgeRuleFile, importBadgeSource, normalizeBadgeSources, removeBadgeSource, RULE_FILE_MAX_BYTES, toggleBadgeSource,
} from './sources.js';

const RULES = JSON.stringify({ filters: [{ name: 'HDR', pattern: 'HDR' }], groups: [{ id: 'g', name: 'G' }] });
const mine = (url, extra = {}) => ({ url, name: url, isActive: true, payload: { filters: [], groups: [] }, ...extra });
const served = (text = RULES) => vi.fn(async () => ({ ok: true, status: 200, text }));

afterEach(() => {
  delete window.__KEMRA_TEST_ENDPOINTS__;
});

describe('a stored badge source list', () => {
  it('is the built-in default alone when missing or empty', () => {
    for (const stored of [undefined, null, [], 'junk']) {
      const [only, ...rest] = normalizeBadgeSources(stored);
      expect(rest).toEqual([]);
      expect(only).toMatchObject({ url: defaultSourceUrl(), name: 'Default', isDefault: true, isActive: true });
      expect(only.payload).toEqual(defaultPayload());
    }
  });

  it('without the default gets it put first', () => {
    const list = normalizeBadgeSources([mine('https://a.test/x.json', { isActive: false })]);
    expect(list.map((source) => [source.name, source.isActive])).toEqual([['Default', true], ['https://a.test/x.json', false]]);
  });

  it('keeps where its default stands and whether it is active, and gives it the built-in rules', () => {
    const stale = { url: 'old', name: 'Renamed', isDefault: true, isActive: false, payload: { filters: 'bad' } };
    const byAddress = { url: defaultSourceUrl().toUpperCase(), name: 'Copy', payload: {} };
    const list = normalizeBadgeSources([mine('https://a.test/x.json'), stale, byAddress]);
    expect(list.map((source) => [source.name, source.isDefault === true, source.isActive])).toEqual([
      ['https://a.test/x.json', false, true], ['Default', true, false], ['Default', true, true],
    ]);
    expect(list[1].payload).toEqual(defaultPayload());
    expect(list[1].url).toBe('old');
  });

  it('knows the default by the address the host names for it', () => {
    window.__KEMRA_TEST_ENDPOINTS__ = { badgeRules: 'http://127.0.0.1:9/rules.json' };
    const list = normalizeBadgeSources([{ url: 'http://127.0.0.1:9/rules.json', name: 'x', payload: {} }]);
    expect(list).toHaveLength(1);
    expect(list[0].isDefault).toBe(true);
  });
});

describe('importing a badge source', () => {
  const start = normalizeBadgeSources([]);

  it('by address appends it, named after its last path segment; the same address again replaces it at the end', async () => {
    const fetchFile = served();
    const first = await importBadgeSource(start, { url: ' https://paste.test/raw/Ab12 ' }, { fetchFile });
    expect(fetchFile).toHaveBeenCalledWith('https://paste.test/raw/Ab12');
    expect(first.source).toMatchObject({ url: 'https://paste.test/raw/Ab12', name: 'Ab12', isActive: true });
    expect(first.source.payload.filters[0].name).toBe('HDR');
    const withOther = [...first.sources, mine('https://b.test/')];
    const again = await importBadgeSource(withOther, { url: 'HTTPS://PASTE.TEST/raw/Ab12' }, { fetchFile });
    expect(again.sources.map((source) => source.url)).toEqual([defaultSourceUrl(), 'https://b.test/', 'HTTPS://PASTE.TEST/raw/Ab12']);
    const bare = await importBadgeSource(start, { url: 'https://paste.test' }, { fetchFile });
    expect(bare.source.name).toBe('https://paste.test');
  });

  it('from pasted text, which wins over an address, numbers the pasted rules', async () => {
    const fetchFile = served();
    const first = await importBadgeSource(start, { url: 'https://a.test/x', pasted: RULES }, { fetchFile, now: () => 111 });
    const second = await importBadgeSource(first.sources, { pasted: RULES }, { fetchFile, now: () => 222 });
    expect(fetchFile).not.toHaveBeenCalled();
    expect(second.sources.slice(1).map((source) => [source.url, source.name])).toEqual([
      ['pasted_111', 'Pasted Rule 1'], ['pasted_222', 'Pasted Rule 2'],
    ]);
  });

  it.each([
    [{}, { code: 'needInput' }],
    [{ url: '  ', pasted: ' \n' }, { code: 'needInput' }],
    [{ url: 'ftp://a.test/x.json' }, { code: 'badScheme' }],
    [{ url: 'https://a.test/missing' }, { code: 'http', status: 404 }],
    [{ url: 'https://a.test/down' }, { code: 'failed' }],
    [{ pasted: '{"filters": 1}' }, { code: 'missingFilters' }],
    [{ pasted: 'not json' }, { code: 'invalidJson' }],
  ])('refuses %j with %j, leaving the list as it was', async (input, error) => {
    const fetchFile = vi.fn(async (url) => {
      if (url.endsWith('down')) throw new Error('offline');
      return { ok: false, status: 404 };
    });
    expect(await importBadgeSource(start, input, { fetchFile })).toEqual({ ok: false, error });
  });
});

it('a rule file is asked of the shell with a bounded body', async () => {
  const fetch = vi.fn(async () => ({ ok: true, status: 200, text: async () => RULES }));
  expect(await fetchBadgeRuleFile('https://a.test/x', fetch)).toEqual({ ok: true, status: 200, text: RULES });
  expect(fetch).toHaveBeenCalledWith('https://a.test/x', expect.objectContaining({ method: 'GET', maxBodyBytes: RULE_FILE_MAX_BYTES }));
  const refused = vi.fn(async () => ({ ok: false, status: 500, text: async () => '' }));
  expect(await fetchBadgeRuleFile('https://a.test/x', refused)).toEqual({ ok: false, status: 500 });
});

it('a source switches on and off, and every source but the default can go', () => {
  const list = normalizeBadgeSources([mine('https://a.test/')]);
  const off = toggleBadgeSource(list, 'https://a.test/');
  expect(off.map((source) => source.isActive)).toEqual([true, false]);
  expect(removeBadgeSource(off, 'https://a.test/').map((source) => source.name)).toEqual(['Default']);
  expect(removeBadgeSource(off, defaultSourceUrl())).toHaveLength(2);
});
