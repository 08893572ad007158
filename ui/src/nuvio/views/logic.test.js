import { describe, expect, it } from 'vitest';
import { pickNuvioAutoPlay } from './autoPlay.js';
import { filterRows, resolveHomeRows } from './homeRows.js';
import { buildLayoutItems, dropIndex, hasUnsavedLayout, layoutBlob, layoutSwitches, moveItem } from './layout.js';
import { formatMinutes, remainingMinutes } from './watching.js';

const t = (key, options) => (options ? `${key} ${JSON.stringify(options)}` : key);
const catalog = (type, id, name = id, extra) => ({ type, id, name, ...(extra ? { extra } : {}) });
const cinemeta = {
  id: 'com.linvo.cinemeta', baseUrl: 'http://127.0.0.1:1/cinemeta',
  manifest: { id: 'com.linvo.cinemeta', name: 'Cinemeta', catalogs: [catalog('movie', 'top', 'Popular'), catalog('series', 'top', 'Popular'),
    catalog('movie', 'year', 'By year', [{ name: 'genre', isRequired: true }]), catalog('movie', 'imdbRating', 'Featured'), catalog('movie', 'new', 'New')] },
};
const other = { id: 'org.other', baseUrl: 'http://127.0.0.1:1/other', manifest: { id: 'org.other', name: 'Other', catalogs: [catalog('anime', 'hot', 'Hot')] } };
const collections = [{ id: 'c1', title: 'Marvel', folders: [{ id: 'f1' }] }, { id: 'c2', title: 'Studio', folders: [] }];
const keys = (rows) => rows.map((row) => row.key);

describe('home rows', () => {
  it('without saved items: every collection, then only the metadata addon\'s top and imdbRating catalogs', () => {
    const rows = resolveHomeRows({ collections, addons: [cinemeta, other], layout: { items: [] }, t });
    expect(keys(rows)).toEqual([
      'collection_c1', 'collection_c2', 'com.linvo.cinemeta:movie:top', 'com.linvo.cinemeta:series:top', 'com.linvo.cinemeta:movie:imdbRating',
    ]);
    expect(rows[2].title).toBe('Popular - nuvio:home.types.movies');
  });

  it('saved items come first in their order, disabled and missing ones hidden, the rest follows', () => {
    const layout = {
      items: [
        { addon_id: 'org.other', type: 'anime', catalog_id: 'hot', enabled: true, order: 2, custom_title: '  Anime now ' },
        { is_collection: true, collection_id: 'c2', enabled: true, order: 0 },
        { addon_id: 'gone.addon', type: 'movie', catalog_id: 'trending', enabled: true, order: 1 },
        { addon_id: 'com.linvo.cinemeta', type: 'movie', catalog_id: 'top', enabled: false, order: 3 },
      ],
    };
    const rows = resolveHomeRows({ collections, addons: [cinemeta, other], layout, t });
    expect(rows.map((row) => row.title)).toEqual([
      'Studio', 'Anime now', 'Marvel', 'Popular - nuvio:home.types.series', 'Featured - nuvio:home.types.movies', 'New - nuvio:home.types.movies',
    ]);
    expect(filterRows(rows, 'popular').map((row) => row.title)).toEqual(['Popular - nuvio:home.types.series']);
  });
});

describe('continue watching', () => {
  it.each([
    [61, '1h 1m'], [60, '1h 0m'], [59, '59m'], [0.2, '1m'],
  ])('%s minutes left read %s', (minutes, shown) => {
    expect(formatMinutes(remainingMinutes({ position: 1000, duration: 1000 + minutes * 60_000 }))).toBe(shown);
  });

  it('tells nothing without progress', () => {
    expect(remainingMinutes({ position: 0, duration: 100 })).toBeNull();
  });
});

describe('auto-play', () => {
  const streams = [
    { addonName: 'Torrentio', name: 'Torrentio 1080p', title: 'Movie.2020.1080p.CAM.x264' },
    { addonName: 'Other', name: 'Other 720p', title: 'Movie.720p' },
    { addonName: 'Torrentio', name: 'Torrentio 1080p', title: 'Movie.2020.1080p.WEB-DL', url: 'http://a/1' },
    { addonName: '⚙ Scraper', name: 'Movie 1080p', url: 'http://s/1' },
  ];
  it.each([
    ['manual', {}, null],
    ['first-stream', {}, 0],
    ['first-stream', { nuvioAutoPlaySourceScope: 'enabled-plugins' }, 3],
    ['first-stream', { nuvioAutoPlaySourceScope: 'installed-addons', nuvioAutoPlayAllowedAddons: ['Other'] }, 1],
    ['first-stream', { nuvioAutoPlaySourceScope: 'enabled-plugins', nuvioAutoPlayAllowedPlugins: ['Elsewhere'] }, null],
    ['regex-match', { nuvioAutoPlayRegex: '^(?!.*\\b(cam|ts)\\b).*1080p' }, 2],
    ['regex-match', { nuvioAutoPlayRegex: '(?!x(cam|ts))1080p' }, 2],
    ['regex-match', { nuvioAutoPlayRegex: '([' }, null],
  ])('%s %j plays stream %s', (mode, extra, index) => {
    const chosen = pickNuvioAutoPlay(streams, { nuvioAutoPlayMode: mode, ...extra });
    expect(chosen).toBe(index === null ? null : streams[index]);
  });

  it('with only addon streams and scope "enabled-plugins" plays nothing', () => {
    expect(pickNuvioAutoPlay(streams.slice(0, 3), { nuvioAutoPlayMode: 'first-stream', nuvioAutoPlaySourceScope: 'enabled-plugins' })).toBeNull();
  });
});

describe('home layout editor', () => {
  const layout = {
    hide_unreleased_content: false, hide_catalog_underline: true, landscape_posters: false,
    items: [
      { addon_id: 'com.linvo.cinemeta', type: 'series', catalog_id: 'top', enabled: false, order: 0, custom_title: 'Shows' },
      { is_collection: true, collection_id: 'c1', addon_id: '', type: '', catalog_id: '', enabled: true, order: 1, custom_title: '' },
    ],
  };
  const build = () => buildLayoutItems({ collections, addons: [cinemeta], layout, t });

  it('takes saved items first with their switch and title, then the rest enabled', () => {
    const items = build();
    expect(items.map((item) => [item.key, item.enabled, item.customTitle, item.order])).toEqual([
      ['com.linvo.cinemeta:series:top', false, 'Shows', 0], ['collection_c1', true, '', 1], ['collection_c2', true, '', 2],
      ['com.linvo.cinemeta:movie:top', true, '', 3], ['com.linvo.cinemeta:movie:imdbRating', true, '', 4],
      ['com.linvo.cinemeta:movie:new', true, '', 5],
    ]);
  });

  it('tells unsaved changes from a saved state, and a save writes the blob the editor shows', () => {
    const items = build();
    const switches = layoutSwitches(layout);
    expect(hasUnsavedLayout(layout, switches, items)).toBe(true);
    const saved = layoutBlob(switches, items);
    expect(saved.items[1]).toEqual({
      addon_id: '', type: '', catalog_id: '', enabled: true, order: 1, custom_title: '', is_collection: true, collection_id: 'c1',
    });
    expect(hasUnsavedLayout(saved, switches, items)).toBe(false);
    expect.soft(hasUnsavedLayout(saved, { ...switches, landscape: true }, items)).toBe(true);
    expect.soft(hasUnsavedLayout(saved, switches, moveItem(items, 0, 2))).toBe(true);
    expect.soft(hasUnsavedLayout(saved, switches, items.map((item, i) => (i === 3 ? { ...item, customTitle: ' x ' } : item)))).toBe(true);
    expect.soft(hasUnsavedLayout(saved, switches, items.map((item, i) => (i === 3 ? { ...item, customTitle: '   ' } : item)))).toBe(false);
  });

  it.each([[5, 0], [25, 1], [95, 2]])('a drop at %spx lands at %s', (y, index) => {
    expect(dropIndex([{ top: 0, height: 20 }, { top: 20, height: 20 }, { top: 40, height: 20 }], y)).toBe(index);
  });
});
