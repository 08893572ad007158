import { describe, expect, it } from 'vitest';
import { openAccess } from '../library/access/testing.js';
import { compareChannels, composeBlock, composeCategoryChannels, readCategoryChannels } from './compose.js';

const ch = (stream_id, fields = {}) => ({ stream_id, source_id: 's1', name: stream_id, category_ids: '["news"]', ...fields });

describe('the channel order rule', () => {
  it.each([
    ['display order first, present before missing', [ch('b', { display_order: 2 }), ch('a'), ch('c', { display_order: 1 })], ['c', 'b', 'a']],
    ['then provider order, present before missing', [ch('x'), ch('y', { provider_order: 5 }), ch('z', { provider_order: 3 })], ['z', 'y', 'x']],
    ['then the name', [ch('b', { name: 'Beta' }), ch('a', { name: 'alpha' }), ch('c', { name: 'Alpha 2' })], ['a', 'c', 'b']],
    ['display order beats provider order', [ch('p', { provider_order: 0 }), ch('d', { display_order: 9 })], ['d', 'p']],
    ['a zero order counts as present', [ch('n'), ch('zero', { display_order: 0 })], ['zero', 'n']],
  ])('%s', (_, list, expected) => {
    expect([...list].sort(compareChannels).map((c) => c.stream_id)).toEqual(expected);
  });
});

async function library() {
  const opened = await openAccess();
  const query = (sql, values) => opened.db.query(sql, values);
  const put = (rows) => opened.db.channels.bulkPut(rows);
  return { ...opened, query, put };
}

describe('composeCategoryChannels', () => {
  it('orders a block without manual rows by the rule, and manual rows first once there are any', async () => {
    const { access, query, put } = await library();
    await put([ch('a', { provider_order: 2 }), ch('b', { provider_order: 1 }), ch('c', { provider_order: 3 }),
      ch('other', { source_id: 's2', category_ids: '["films"]' })]);
    const own = await readCategoryChannels(query, 's1', 'news');
    const ids = async (key) => (await composeCategoryChannels(query, 'pl', key, own)).map((c) => c.stream_id);
    expect(await ids('link:1')).toEqual(['b', 'a', 'c']);

    await access.addChannelsToCategory('pl', 'link:1', ['c', 'other']);
    expect(await ids('link:1')).toEqual(['c', 'other', 'b', 'a']);
    const marked = await composeBlock(query, 'pl', 'link:1', own);
    expect(marked.filter((entry) => entry.handAdded).map((entry) => entry.channel.stream_id)).toEqual(['other']);
  });

  it('shows, for a link without rows of its own, the hand-added channels the source keeps for that category', async () => {
    const { access, query, put } = await library();
    await put([ch('a'), ch('b'), ch('extra', { source_id: 's9', category_ids: '[]' })]);
    const link = await access.addCategoryToPlaylist('pl', 's1', 'news');
    await access.addChannelsToCategory('s1', 'news', ['extra', 'b']);
    const own = await readCategoryChannels(query, 's1', 'news');
    const ids = async () => (await composeCategoryChannels(query, 'pl', `link:${link}`, own)).map((c) => c.stream_id);
    expect(await ids()).toEqual(['extra', 'b', 'a']);

    await access.addChannelToCategory('pl', `link:${link}`, 'a');
    expect(await ids()).toEqual(['a', 'b']);
  });

  it('drops manual rows whose channel is gone, and reads hidden channels only when asked', async () => {
    const { access, query, put } = await library();
    await put([ch('a'), ch('hidden', { enabled: false })]);
    await access.addChannelsToCategory('pl', 'custom:x', ['gone', 'a']);
    expect((await composeCategoryChannels(query, 'pl', 'custom:x', [])).map((c) => c.stream_id)).toEqual(['a']);
    expect((await readCategoryChannels(query, 's1', 'news')).map((c) => c.stream_id)).toEqual(['a']);
    expect((await readCategoryChannels(query, 's1', 'news', { includeHidden: true })).map((c) => c.stream_id).sort())
      .toEqual(['a', 'hidden']);
    expect(await readCategoryChannels(query, 'custom', 'custom:x')).toEqual([]);
  });
});
