import { describe, expect, it } from 'vitest';
import i18n from '../i18n/index.js';
import { openAccess } from '../library/access/testing.js';
import { generateM3uForPlaylist } from './export.js';

const ch = (stream_id, fields = {}) => ({
  stream_id, source_id: 's1', name: stream_id, category_ids: '["news"]', direct_url: `http://h/${stream_id}.ts`, ...fields,
});

async function library(sources = []) {
  const opened = await openAccess();
  const deps = {
    query: (sql, values) => opened.db.query(sql, values),
    getSources: async () => ({ success: true, data: sources }),
    t: (key, options) => i18n.t(key, options),
  };
  const exportOf = (id) => generateM3uForPlaylist(id, deps);
  return { ...opened, exportOf };
}

const entryNames = (text) => text.split('\n').filter((line) => line.startsWith('#EXTINF')).map((line) => line.slice(line.lastIndexOf(',') + 1));

describe('generateM3uForPlaylist', () => {
  it('writes the header alone for an empty custom playlist', async () => {
    const { access, exportOf } = await library();
    const id = await access.createPlaylist('Empty');
    await expect(exportOf(id)).resolves.toBe('#EXTM3U');
  });

  it('writes a channel once, in its block, with the comma kept only after the attributes', async () => {
    const { access, db, file, exportOf } = await library();
    file.exec("INSERT INTO categories (category_id, source_id, category_name, alias) VALUES ('news', 's1', 'News', 'Headlines')");
    await db.channels.bulkPut([ch('a', { name: 'News, Sports', epg_channel_id: 'n.uk', stream_icon: 'http://l/a.png' }), ch('b', { source_id: 's2', category_ids: '[]' })]);
    const id = await access.createPlaylist('Mine');
    await access.addCategoryToPlaylist(id, 's1', 'news');
    await access.addMultipleIndividualChannelsToPlaylist(id, ['a', 'b']);
    const custom = await access.addCustomCategoryToPlaylist(id, 'Picks');
    await access.addChannelToCategory(id, `link:${custom}`, 'b');

    expect((await exportOf(id)).split('\n')).toEqual([
      '#EXTM3U',
      '#EXTINF:-1 tvg-id="n.uk" tvg-name="News Sports" tvg-logo="http://l/a.png" group-title="Headlines",News, Sports',
      'http://h/a.ts',
      '#EXTINF:-1 tvg-id="" tvg-name="b" tvg-logo="" group-title="Picks",b',
      'http://h/b.ts',
    ]);
  });

  it('keeps line breaks out of every value and quotes out of attributes', async () => {
    const { access, db, exportOf } = await library();
    await db.channels.bulkPut([ch('x', { name: 'Bad\r\n#EXTINF:-1,Injected', stream_icon: 'http://l/"q".png', direct_url: 'http://h/x.ts\nhttp://evil' })]);
    const id = await access.createPlaylist('Name "quoted"\nmore');
    await access.addIndividualChannelToPlaylist(id, 'x');
    const lines = (await exportOf(id)).split('\n');
    expect(lines).toEqual([
      '#EXTM3U',
      `#EXTINF:-1 tvg-id="" tvg-name="Bad#EXTINF:-1Injected" tvg-logo="http://l/'q'.png" group-title="Name 'quoted'more",Bad#EXTINF:-1,Injected`,
      'http://h/x.tshttp://evil',
    ]);
  });

  it('exports a source with its guide address, its visible categories, its links and its uncategorised channels', async () => {
    const source = { id: 's1', name: 'Provider', type: 'xtream', url: 'http://p.example/', username: 'u s', password: 'p&w' };
    const { access, db, file, exportOf } = await library([source]);
    file.exec(`INSERT INTO categories (category_id, source_id, category_name, enabled, display_order) VALUES
      ('news', 's1', 'News', 1, 1), ('kids', 's1', 'Kids', 0, 0), ('film', 's2', 'Film', 1, 0)`);
    await db.channels.bulkPut([
      ch('n1'),
      ch('k1', { category_ids: '["kids"]' }),
      ch('f1', { source_id: 's2', category_ids: '["film"]' }),
      ch('loose2', { category_ids: 'not json', provider_order: 2 }),
      ch('loose1', { category_ids: '{"a":1}', provider_order: 1 }),
      ch('hiddenLoose', { category_ids: '[]', enabled: 0 }),
    ]);
    await access.addCategoryToPlaylist('s1', 's2', 'film');

    const text = await exportOf('s1');
    expect(text.split('\n')[0]).toBe(
      '#EXTM3U x-tvg-url="http://p.example/xmltv.php?username=u%20s&password=p%26w" url-tvg="http://p.example/xmltv.php?username=u%20s&password=p%26w"',
    );
    expect(entryNames(text)).toEqual(['f1', 'n1', 'loose1', 'loose2']);
    expect(text).toContain('group-title="Uncategorized",loose1');
  });

  it('takes the name and guide of a source known only to the library', async () => {
    const { file, exportOf } = await library();
    file.exec("INSERT INTO sourcesMeta (source_id, epg_url) VALUES ('s7', 'http://g/epg.xml')");
    await expect(exportOf('s7')).resolves.toBe('#EXTM3U x-tvg-url="http://g/epg.xml" url-tvg="http://g/epg.xml"');
  });

  it('fails with the not-found message for an unknown id', async () => {
    const { exportOf } = await library();
    await expect(exportOf('nope')).rejects.toThrow('Playlist nope not found');
  });
});
