// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { findZapList, stepInList } from './findZapList.js';

const channel = (id, extra = {}) => ({ stream_id: id, source_id: 's1', name: id, category_ids: '["news"]', ...extra });

describe('the zap list', () => {
  const shown = [channel('a'), channel('b'), channel('c')];

  it.each([
    ['next on the last wraps to the first', 'c', 1, 'a'],
    ['previous on the first wraps to the last', 'a', -1, 'c'],
    ['next in the middle', 'a', 1, 'b'],
  ])('%s', (_, from, step, to) => {
    const { list, index } = findZapList(channel(from), shown);
    expect(stepInList(list, index, step).stream_id).toBe(to);
  });

  it('falls back to the enabled channels of the source in its first category, by number then name', () => {
    const rows = [
      channel('z', { channel_num: 2 }),
      channel('off', { channel_num: 1, enabled: '0' }),
      channel('y', { channel_num: 1, alias: 'Beta' }),
      channel('x', { channel_num: 1, name: 'Alpha' }),
      channel('sport', { channel_num: 0, category_ids: '["sport"]' }),
      channel('other-source', { source_id: 's2', channel_num: 0 }),
    ];
    const zap = findZapList(channel('y'), [], rows);
    expect(zap.list.map((entry) => entry.stream_id)).toEqual(['x', 'y', 'z']);
    expect(zap).toMatchObject({ index: 1, resolvedCategoryId: 'news' });
  });

  it('uses all channels of the source when the category does not hold the channel', () => {
    const rows = [channel('b', { channel_num: 2 }), channel('a', { channel_num: 1, category_ids: '[]' })];
    const zap = findZapList(channel('a', { category_ids: '[]' }), [], rows);
    expect(zap.list.map((entry) => entry.stream_id)).toEqual(['a', 'b']);
    expect(zap.index).toBe(0);
  });
});
