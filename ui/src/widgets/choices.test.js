import { describe, expect, it } from 'vitest';
import {
  activeBarKeys, addChoice, barShown, isOnDemandItem, moveBarKey, orderBarKeys, panelShown, removeChoice, widgetLists, withCustomGroup,
} from './choices.js';

const NONE = { sportsOverlay: null, sportsLiveSidebar: false, recentLimit: null, favorites: false, whatsNext: false, customGroupIds: [] };

describe('the widget bar', () => {
  it('stands in the stored order, widgets missing from it last in their own order', () => {
    const keys = activeBarKeys({ ...NONE, recentLimit: 10, favorites: true, whatsNext: true, customGroupIds: ['7', '3'] });
    expect(keys).toEqual(['recent', 'favorites', 'whats-next', 'custom-7', 'custom-3']);
    expect(orderBarKeys(keys, ['custom-3', 'whats-next', 'gone'])).toEqual(['custom-3', 'whats-next', 'recent', 'favorites', 'custom-7']);
  });

  it.each([
    ['the first left', 'a', -1, null],
    ['the last right', 'c', 1, null],
    ['one not on the bar', 'x', 1, null],
    ['the middle left', 'b', -1, ['b', 'a', 'c']],
    ['the first right', 'a', 1, ['b', 'a', 'c']],
  ])('moving %s gives %j (null stores nothing)', (_case, key, direction, expected) => {
    expect(moveBarKey(['a', 'b', 'c'], key, direction)).toEqual(expected);
  });

  it.each([
    [{ pipMode: false, onDemand: false, layout: 'main' }, true],
    [{ pipMode: true, onDemand: false, layout: 'main' }, false],
    [{ pipMode: false, onDemand: true, layout: 'main' }, false],
    [{ pipMode: false, onDemand: false, layout: '2x2' }, false],
    [{ pipMode: false, onDemand: false, layout: 'sbs' }, false],
    [{ pipMode: false, onDemand: false, layout: 'bigbottom' }, false],
    [{ pipMode: false, onDemand: false, layout: 'pip' }, true],
  ])('with %j the bar shows: %s', (state, shown) => {
    expect(barShown({ keys: ['recent'], ...state })).toBe(shown);
    expect(barShown({ keys: [], ...state })).toBe(false);
  });

  it.each([['vod', true], ['recording_12', true], ['e2e_1', false], [undefined, false]])('stream %j is on demand: %s', (id, onDemand) => {
    expect(isOnDemandItem(id === undefined ? null : { stream_id: id })).toBe(onDemand);
  });

  it.each([
    [{ activeView: 'none', playing: false, error: null, layout: 'main' }, true],
    [{ activeView: 'guide', playing: false, error: null, layout: 'main' }, false],
    [{ activeView: 'none', playing: true, error: null, layout: 'main' }, false],
    [{ activeView: 'none', playing: false, error: 'Stream Not Found (404)', layout: 'main' }, false],
    [{ activeView: 'none', playing: false, error: null, layout: '2x2' }, false],
  ])('with %j the panel shows: %s', (state, shown) => {
    expect(panelShown(state)).toBe(shown);
  });
});

describe('the add and remove lists', () => {
  it('offers every widget that is off, the ticker mode not on, and always a custom group', () => {
    expect(widgetLists(NONE)).toEqual({
      active: [],
      add: ['sports-autohide', 'sports-persistent', 'sidebar', 'recent', 'favorites', 'whats-next', 'custom'],
    });
    const on = { ...NONE, sportsOverlay: 'persistent', sportsLiveSidebar: true, recentLimit: 10, favorites: true, whatsNext: true, customGroupIds: ['g1', 'g2'] };
    expect(widgetLists(on)).toEqual({
      active: [
        { id: 'sports', mode: 'persistent' }, { id: 'sidebar' }, { id: 'recent' }, { id: 'favorites' }, { id: 'whats-next' },
        { id: 'custom', groupId: 'g1' }, { id: 'custom', groupId: 'g2' },
      ],
      add: ['sports-autohide', 'custom'],
    });
  });

  it.each([
    ['sports-autohide', ['sportsOverlay', 'autohide']],
    ['sports-persistent', ['sportsOverlay', 'persistent']],
    ['sidebar', ['sportsLiveSidebar', true]],
    ['recent', ['recentLimit', 10]],
    ['custom', null],
  ])('adding %s changes %j', (id, change) => {
    expect(addChoice(id)).toEqual(change);
  });

  it('removes one custom group and leaves the others; adding a listed group changes nothing', () => {
    const choices = { ...NONE, customGroupIds: ['g1', 'g2'] };
    expect(removeChoice({ id: 'custom', groupId: 'g1' }, choices)).toEqual(['customGroupIds', ['g2']]);
    expect(removeChoice({ id: 'custom', groupId: 'g2' }, { ...NONE, customGroupIds: ['g2'] })).toEqual(['customGroupIds', []]);
    expect(removeChoice({ id: 'sports', mode: 'autohide' }, choices)).toEqual(['sportsOverlay', null]);
    const ids = ['g1'];
    expect(withCustomGroup(ids, 'g1')).toBe(ids);
    expect(withCustomGroup(ids, 'g2')).toEqual(['g1', 'g2']);
  });
});
