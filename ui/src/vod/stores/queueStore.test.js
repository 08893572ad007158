// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { createPlaybackQueueStore } from './queueStore.js';

const entries = (...names) => names.map((name) => ({ id: name, title: name }));
const EMPTY = { activePlaylistId: null, activePlaylistName: null, items: [], currentIndex: -1, isShuffle: false };

function started(names, index) {
  const store = createPlaybackQueueStore({ random: () => 0 });
  store.getState().startPlayback('p1', 'Weekend', entries(...names), index);
  return store;
}

const view = (store) => {
  const { activePlaylistId, items, currentIndex, isShuffle } = store.getState();
  return { activePlaylistId, items: items.map((item) => item.id), currentIndex, isShuffle };
};

describe('the playback queue', () => {
  it('an empty start resets it; a shuffled start plays the chosen item first', () => {
    const store = started(['a', 'b', 'c', 'd'], 1);
    expect(store.getState().startPlayback('p2', 'None', [])).toBeNull();
    expect(store.getState()).toMatchObject(EMPTY);
    expect(store.getState().startPlayback('p1', 'Weekend', entries('a', 'b', 'c', 'd'), 2, true)).toMatchObject({ id: 'c' });
    const { items, currentIndex, isShuffle } = view(store);
    expect({ first: items[0], currentIndex, isShuffle, all: [...items].sort() }).toEqual({
      first: 'c', currentIndex: 0, isShuffle: true, all: ['a', 'b', 'c', 'd'],
    });
  });

  it.each([
    ['removing before the current item keeps the same item current', 0, { activePlaylistId: 'p1', items: ['b', 'c'], currentIndex: 0 }],
    ['removing the current item keeps the rest, with nothing current and no playlist', 1, { activePlaylistId: null, items: ['a', 'c'], currentIndex: -1 }],
    ['removing after the current item changes only the list', 2, { activePlaylistId: 'p1', items: ['a', 'b'], currentIndex: 1 }],
    ['an index outside the list is ignored', 3, { activePlaylistId: 'p1', items: ['a', 'b', 'c'], currentIndex: 1 }],
  ])('%s', (_name, index, expected) => {
    const store = started(['a', 'b', 'c'], 1);
    store.getState().removeItem(index);
    expect(view(store)).toMatchObject(expected);
  });

  it('removing its last item resets it', () => {
    const store = started(['a'], 0);
    store.getState().removeItem(0);
    expect(store.getState()).toMatchObject(EMPTY);
  });

  it.each([
    ['with advance on the last item of a longer queue: null, nothing current', ['a', 'b', 'c'], 2, true, null, { items: ['a', 'b'], currentIndex: -1 }],
    ['with advance in the middle: the next item becomes current', ['a', 'b', 'c'], 1, true, 'c', { items: ['a', 'c'], currentIndex: 1 }],
    ['without advance: null, nothing current', ['a', 'b', 'c'], 0, false, null, { items: ['b', 'c'], currentIndex: -1 }],
    ['on a one-item queue: a full reset', ['a'], 0, true, null, { activePlaylistId: null, items: [], currentIndex: -1 }],
  ])('removeCurrentAndAdvance %s', (_name, names, index, advance, next, expected) => {
    const store = started(names, index);
    expect(store.getState().removeCurrentAndAdvance(advance)?.id ?? null).toBe(next);
    expect(view(store)).toMatchObject(expected);
  });

  it('steps to the ends and no further', () => {
    const store = started(['a', 'b'], 0);
    const state = () => store.getState();
    expect(state().getPreviousItem()).toBeNull();
    expect(state().previousItem()).toBeNull();
    expect(state().getNextItem().id).toBe('b');
    expect(state().currentIndex).toBe(0);
    expect(state().advanceToNext().id).toBe('b');
    expect(state().advanceToNext()).toBeNull();
    expect(state().currentIndex).toBe(1);
  });

  it('moving items keeps the current item current', () => {
    const store = started(['a', 'b', 'c'], 1);
    store.getState().moveItem(1, 2);
    expect(view(store)).toMatchObject({ items: ['a', 'c', 'b'], currentIndex: 2 });
    store.getState().moveItem(0, 2);
    expect(view(store)).toMatchObject({ items: ['c', 'b', 'a'], currentIndex: 1 });
    store.getState().moveItem(0, 3);
    expect(view(store)).toMatchObject({ items: ['c', 'b', 'a'], currentIndex: 1 });
  });
});
