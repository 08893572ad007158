import { describe, expect, it } from 'vitest';
import { openAccess, rows } from '../library/access/testing.js';
import {
  blockOrderChanges, combineIntoTarget, groupBlocksByFolder, loadBlockChannels, loadBlocks, loadBrowseCategories,
  loadFolders, movedBlockChannels, searchEditorChannels,
} from './editorData.js';

const ch = (stream_id, fields = {}) => ({ stream_id, source_id: 's1', name: stream_id, category_ids: '["news"]', ...fields });

async function library() {
  const opened = await openAccess();
  const query = (sql, values) => opened.db.query(sql, values);
  return { ...opened, query };
}

describe('the playlist editor’s data', () => {
  it('turns a drag inside a block of 10 dynamic channels into 10 manual rows in the new order', async () => {
    const { access, db, file, query } = await library();
    await db.channels.bulkPut(Array.from({ length: 10 }, (_, i) => ch(`c${i}`, { provider_order: i })));
    const id = await access.createPlaylist('Mine');
    await access.addCategoryToPlaylist(id, 's1', 'news');
    const [block] = await loadBlocks(query, id, { isSource: false, showHidden: false });
    const shown = (await loadBlockChannels(query, id, block, { showHidden: false })).map(({ channel }) => channel.stream_id);

    await access.rewriteBlockChannels(id, block.key, movedBlockChannels(shown, 7, 1));
    const expected = ['c0', 'c7', 'c1', 'c2', 'c3', 'c4', 'c5', 'c6', 'c8', 'c9'];
    expect(rows(file, `SELECT stream_id FROM playlist_individual_channels WHERE parent_category_id = '${block.key}' ORDER BY display_order`)
      .map((row) => row.stream_id)).toEqual(expected);
    const again = await loadBlockChannels(query, id, block, { showHidden: false });
    expect(again.map(({ channel }) => channel.stream_id)).toEqual(expected);
    expect(again.every(({ handAdded }) => !handAdded)).toBe(true);
  });

  it('combines a category into the target once, counting all its channels each time', async () => {
    const { access, db, file, query } = await library();
    await db.channels.bulkPut([ch('a'), ch('b'), ch('other', { category_ids: '["films"]' })]);
    const id = await access.createPlaylist('Mine');
    const target = `link:${await access.addCustomCategoryToPlaylist(id, 'Picks')}`;
    const [news, films] = [{ kind: 'category', key: 'news', sourceId: 's1', categoryId: 'news' },
      { kind: 'category', key: 'none', sourceId: 's1', categoryId: 'none' }];
    await access.addChannelToCategory(id, target, 'a');

    for (let i = 0; i < 2; i++) {
      await expect(combineIntoTarget(access, query, id, target, news, { showHidden: false }))
        .resolves.toEqual({ outcome: 'combined', count: 2 });
    }
    expect(rows(file, 'SELECT stream_id FROM playlist_individual_channels ORDER BY display_order')).toEqual([
      { stream_id: 'a' }, { stream_id: 'b' },
    ]);
    await expect(combineIntoTarget(access, query, id, null, news, { showHidden: false })).resolves.toEqual({ outcome: 'noTarget' });
    await expect(combineIntoTarget(access, query, id, target, films, { showHidden: false })).resolves.toEqual({ outcome: 'empty' });
    const failing = { ...access, addChannelsToCategory: () => Promise.reject(new Error('locked')) };
    await expect(combineIntoTarget(failing, query, id, target, news, { showHidden: false })).resolves.toEqual({ outcome: 'failed' });
  });

  it('keeps the blocks of a deleted folder, at the root', async () => {
    const { access, query } = await library();
    const id = await access.createPlaylist('Mine');
    const folder = await access.createCategoryFolder(id, 'Sports');
    const link = await access.addCategoryToPlaylist(id, 's1', 'news');
    await access.assignCategoryToFolder(true, link, folder);
    const grouped = async () => groupBlocksByFolder(
      await loadBlocks(query, id, { isSource: false, showHidden: false }), await loadFolders(query, id));
    expect((await grouped()).folders.map((section) => section.blocks.length)).toEqual([1]);

    await access.deleteCategoryFolder(folder);
    const after = await grouped();
    expect(after.folders).toEqual([]);
    expect(after.root.map((block) => block.key)).toEqual([`link:${link}`]);
    expect(groupBlocksByFolder([{ key: 'x', folderId: 'gone' }], []).root).toEqual([{ key: 'x', folderId: 'gone' }]);
  });

  it('lists hidden categories and channels only with Show Hidden, and counts visible channels only', async () => {
    const { access, db, file, query } = await library();
    file.exec(`INSERT INTO categories (category_id, source_id, category_name, enabled) VALUES
      ('news', 's1', 'News', 1), ('secret', 's1', 'Secret', 0)`);
    await db.channels.bulkPut([ch('a'), ch('h', { enabled: 0 }), ch('s', { category_ids: '["secret"]' }),
      ch('x', { source_id: 's2', category_ids: '[]' }), ch('xh', { source_id: 's2', category_ids: '[]', enabled: 'false' })]);
    await access.addChannelsToCategory('s1', 'news', ['x', 'xh', 'a']);

    const names = async (showHidden) => (await loadBrowseCategories(query, { id: 's1' }, { showHidden })).map((c) => c.name);
    expect(await names(false)).toEqual(['News']);
    expect(await names(true)).toEqual(['News', 'Secret']);
    const blocks = await loadBlocks(query, 's1', { isSource: true, showHidden: false });
    expect(blocks.map((block) => [block.key, block.count])).toEqual([['news', 2]]);
    const shown = async (showHidden) => (await loadBlockChannels(query, 's1', blocks[0], { showHidden }))
      .map(({ channel, handAdded }) => `${channel.stream_id}${handAdded ? '+' : ''}`);
    expect(await shown(false)).toEqual(['x+', 'a']);
    expect(await shown(true)).toEqual(['x+', 'xh+', 'a', 'h']);
  });

  it('writes the places of the moved blocks only', () => {
    const blocks = [
      { key: 'a', kind: 'native', id: 'a', storedOrder: 0 },
      { key: 'b', kind: 'link', id: '7', storedOrder: 1 },
      { key: 'c', kind: 'native', id: 'c', storedOrder: 2 },
      { key: 'd', kind: 'link', id: '9', storedOrder: null },
    ];
    expect(blockOrderChanges(blocks, 'c', 'b')).toEqual([
      { kind: 'native', id: 'c', order: 1 }, { kind: 'link', id: '7', order: 2 }, { kind: 'link', id: '9', order: 3 },
    ]);
    expect(blockOrderChanges(blocks, 'a', 'a')).toBeNull();
  });

  it('searches names with "%" and "_" taken literally, in the listed sources only', async () => {
    const { db, query } = await library();
    await db.channels.bulkPut([ch('p', { name: '100% Sport' }), ch('q', { name: '100 Sport' }), ch('u', { name: 'A_B' }),
      ch('v', { name: 'AxB' }), ch('w', { name: '100% Hits', source_id: 's3' })]);
    const hits = async (term) => (await searchEditorChannels(query, term, ['s1'], { showHidden: false })).map((c) => c.stream_id);
    expect(await hits('100%')).toEqual(['p']);
    expect(await hits('a_b')).toEqual(['u']);
  });
});
