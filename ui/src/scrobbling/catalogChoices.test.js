import { describe, expect, it } from 'vitest';
import { arrangeRows, choiceFields, readChoices, reorder, toggleRow } from './catalogChoices.js';

const keys = (rows) => rows.map((row) => row.key);
const row = (key) => ({ key, kind: 'catalog' });

describe('Trakt catalogue choices', () => {
  it('shows enabled rows in the saved order, the unordered after them in table order', () => {
    const choices = readChoices({
      traktCatalogsEnabled: { 'trending-shows': true, history: true, watchlist: true },
      traktCatalogOrder: ['trending-shows', 'history'],
      traktEnabledLists: [{ id: 'noir', name: 'Noir' }],
    }, 'stremio');
    const { enabled, disabled } = arrangeRows(choices, [{ id: 'noir', name: 'Noir' }, { id: 'later', name: 'Later' }]);
    expect(keys(enabled)).toEqual(['trending-shows', 'history', 'watchlist', 'list-noir']);
    expect(keys(disabled)).toContain('list-later');
    expect(disabled).toHaveLength(15 - 3 + 1);
  });

  it('a disabled and re-enabled row keeps its place', () => {
    let choices = readChoices({}, 'nuvio');
    for (const key of ['history', 'playback', 'trending-movies']) choices = toggleRow(choices, row(key), true);
    choices = toggleRow(choices, row('playback'), false);
    expect(keys(arrangeRows(choices).enabled)).toEqual(['history', 'trending-movies']);
    choices = toggleRow(choices, row('playback'), true);
    expect(keys(arrangeRows(choices).enabled)).toEqual(['history', 'playback', 'trending-movies']);
    expect(choiceFields(choices, 'nuvio')).toMatchObject({ traktNuvioCatalogOrder: ['history', 'playback', 'trending-movies'] });
  });

  it('a custom list is enabled by name and reordered with the rest', () => {
    let choices = toggleRow(readChoices({}, 'stremio'), row('watchlist'), true);
    choices = toggleRow(choices, { key: 'list-noir', kind: 'list', list: { id: 'noir', name: 'Noir' } }, true);
    choices = reorder(choices, ['list-noir', 'watchlist']);
    expect(choiceFields(choices, 'stremio')).toMatchObject({
      traktEnabledLists: [{ id: 'noir', name: 'Noir' }], traktCatalogOrder: ['list-noir', 'watchlist'],
    });
  });
});
