// @vitest-environment node
import { describe, expect, it } from 'vitest';
import {
  addonMatchesReference, findSourceAddon, isAggregatorAddon, isMetadataAddon, layoutKeyMatchesCatalog,
  layoutKeyMatchesCatalogKey,
} from './classify.js';

const addon = (id, { name = id, description = '', baseUrl = `https://${id}.test`, catalogs = [] } = {}) => ({
  id, baseUrl, manifest: { id, name, description, catalogs },
});

const meta = addon('com.meta.main', { name: 'CINEMETA Plus', catalogs: [{ type: 'movie', id: 'top' }, { type: 'series', id: 'top' }] });
const aio = addon('org.all', { description: 'Everything, AIO', catalogs: [{ type: 'movie', id: 'popular,week' }] });
const plain = addon('org.plain', { catalogs: [{ type: 'movie', id: 'top' }, { type: 'tv', id: 'top' }] });

describe('addon families', () => {
  it.each([
    [meta, false, true], [aio, true, false], [plain, false, false],
    [addon('x', { baseUrl: 'https://genres.example/x' }), true, false],
    [{ id: 'LINVO-thing', manifest: {} }, false, true],
  ])('%#: aggregator %s, metadata %s', (entry, aggregator, metadata) => {
    expect([isAggregatorAddon(entry), isMetadataAddon(entry)]).toEqual([aggregator, metadata]);
  });

  it.each([
    ['', meta, false], ['com.meta.main', meta, true], ['COM.META.MAIN', meta, true], ['old.cinemeta', meta, true],
    ['old.cinemeta', aio, false], ['my-aio', aio, true], ['org.other', plain, false],
  ])('reference %j means %s: %s', (reference, entry, matches) => {
    expect(addonMatchesReference(reference, entry)).toBe(matches);
  });
});

describe('finding the addon of a stored catalog source', () => {
  const addons = [plain, aio, meta];

  it.each([
    [{ addonId: 'com.meta.main', type: 'movie', catalogId: 'top' }, meta],
    [{ addonId: 'gone.cinemeta', type: 'tv' }, meta],
    [{ addonId: 'gone', type: 'series', catalogId: 'top' }, plain],
    [{ type: 'movie', catalogId: 'popular' }, aio],
    [{ addonId: 'org.all', type: 'movie', catalogId: 'top' }, plain],
    [{ type: 'anime', catalogId: 'top' }, null],
  ])('%j is served by %s', (source, expected) => {
    expect(findSourceAddon(source, addons)).toBe(expected);
  });
});

describe('layout keys', () => {
  it('a stored "cinemeta" item matches the same catalog of an installed metadata addon of another id', () => {
    expect(layoutKeyMatchesCatalogKey('com.linvo.cinemeta:movie:top', 'com.meta.main:movie:top', [plain, meta])).toBe(true);
    expect(layoutKeyMatchesCatalogKey('com.linvo.cinemeta:movie:top', 'com.meta.main:series:top', [meta])).toBe(false);
    expect(layoutKeyMatchesCatalogKey('com.linvo.cinemeta:movie:top', 'org.plain:movie:top', [plain, meta])).toBe(false);
    expect(layoutKeyMatchesCatalog('com.linvo.cinemeta:movie:TOP', { addon: meta, catalog: { type: 'movie', id: 'top' } })).toBe(true);
  });

  it.each([
    ['org.plain:tv:top', 'org.plain:series:top', true],
    ['https://host.test/a:b:movie:top', 'host.test/a:b:movie:top', true],
    ['org.plain:movie:top', 'org.plain:movie:Top', false],
    ['movie:top', 'movie:top', false],
    [':movie:top', 'org.plain:movie:top', false],
    ['all-aio:movie:popular', 'org.all:movie:popular', true],
  ])('%s against %s: %s', (stored, available, matches) => {
    expect(layoutKeyMatchesCatalogKey(stored, available, [plain, aio, meta])).toBe(matches);
  });

  it('match a catalog by the addon base address as well', () => {
    const catalog = { type: 'series', id: 'Top' };
    expect(layoutKeyMatchesCatalog('https://org.plain.test/manifest.json:tv:top', { addon: plain, catalog })).toBe(true);
    expect(layoutKeyMatchesCatalog('elsewhere:series:top', { addon: plain, catalog })).toBe(false);
  });
});
