import { describe, expect, it } from 'vitest';
import { openAccess, rows } from './testing.js';

function channels(file, count) {
  const values = Array.from({ length: count }, (_, i) => `('ch${i}', 's1', 'Channel ${i}', 'alias ${i}')`);
  file.exec(`INSERT INTO channels (stream_id, source_id, name, alias) VALUES ${values.join(',')}`);
}

const updates = (file) => file.statements.filter((sql) => sql.startsWith('UPDATE channels'));

describe('batch updates', () => {
  it.each([
    ['only enabled: chunks of 300', (i) => ({ streamId: `ch${i}`, enabled: i % 2 === 0 }), 1],
    [
      'all four fields: chunks of 100',
      (i) => ({ streamId: `ch${i}`, enabled: false, displayOrder: i, favOrder: 250 - i, alias: `A${i}` }),
      3,
    ],
  ])('250 channels setting %s', async (_, item, statements) => {
    const { access, file, events } = await openAccess();
    channels(file, 250);
    file.statements.length = 0;

    await expect(access.updateChannelsBatch(Array.from({ length: 250 }, (_, i) => item(i)))).resolves.toBe(250);
    expect(updates(file)).toHaveLength(statements);
    expect(updates(file).every((sql) => sql.split('?').length - 1 <= 900)).toBe(true);
    expect(events).toEqual(['channels:update']);
    expect(rows(file, "SELECT enabled FROM channels WHERE stream_id IN ('ch2', 'ch3') ORDER BY stream_id")).toEqual(
      statements === 1 ? [{ enabled: 1 }, { enabled: 0 }] : [{ enabled: 0 }, { enabled: 0 }],
    );
  });

  it('leaves fields an item does not carry, and clears an alias given as empty text', async () => {
    const { access, file } = await openAccess();
    channels(file, 3);
    await access.updateChannelsBatch([
      { streamId: 'ch0', alias: '' },
      { streamId: 'ch1', displayOrder: 7 },
    ]);
    expect(rows(file, 'SELECT stream_id, alias, display_order FROM channels ORDER BY stream_id')).toEqual([
      { stream_id: 'ch0', alias: null, display_order: null },
      { stream_id: 'ch1', alias: 'alias 1', display_order: 7 },
      { stream_id: 'ch2', alias: 'alias 2', display_order: null },
    ]);
  });

  it('writes no chunk at all when a later chunk fails', async () => {
    const { access, file, events } = await openAccess();
    channels(file, 250);
    file.exec(`CREATE TRIGGER refuse BEFORE UPDATE ON channels WHEN NEW.stream_id = 'ch249'
      BEGIN SELECT RAISE(ABORT, 'refused'); END;`);
    const items = Array.from({ length: 250 }, (_, i) => ({ streamId: `ch${i}`, displayOrder: i, favOrder: i }));

    await expect(access.updateChannelsBatch(items)).rejects.toMatch(/refused/);
    expect(rows(file, 'SELECT COUNT(*) AS n FROM channels WHERE display_order IS NOT NULL')).toEqual([{ n: 0 }]);
    expect(events).toEqual([]);
  });

  it('answers 0 and tells no one for an empty list', async () => {
    const { access, events } = await openAccess();
    await expect(access.updateCategoriesBatch([])).resolves.toBe(0);
    await expect(access.updateFailoverMembersBatch([])).resolves.toBe(0);
    expect(events).toEqual([]);
  });

  it('sets categories by folder, order and alias, an empty folder id as NULL', async () => {
    const { access, file, events } = await openAccess();
    file.exec(`INSERT INTO categories (category_id, source_id, category_name, folder_id) VALUES
      ('c1', 's1', 'News', 'f1'), ('c2', 's1', 'Sport', NULL)`);
    await access.updateCategoriesBatch([
      { categoryId: 'c1', folderId: '' },
      { categoryId: 'c2', folderId: 'f2', displayOrder: 1, alias: 'Games' },
    ]);
    await access.updateCategoriesOrder([{ categoryId: 'c1', displayOrder: 5, alias: 'ignored' }]);
    expect(rows(file, 'SELECT category_id, folder_id, display_order, alias FROM categories ORDER BY 1')).toEqual([
      { category_id: 'c1', folder_id: null, display_order: 5, alias: null },
      { category_id: 'c2', folder_id: 'f2', display_order: 1, alias: 'Games' },
    ]);
    expect(events).toEqual(['categories:update', 'categories:update']);
  });
});

describe('single changes and favourites', () => {
  it('clears an alias given as empty text, one row at a time', async () => {
    const { access, file } = await openAccess();
    channels(file, 1);
    file.exec("INSERT INTO categories (category_id, source_id, category_name, alias) VALUES ('c1', 's1', 'News', 'N')");
    await access.updateChannelAlias('ch0', '');
    await access.updateCategoryAlias('c1', '');
    expect(rows(file, 'SELECT alias FROM channels UNION ALL SELECT alias FROM categories')).toEqual([
      { alias: null },
      { alias: null },
    ]);
  });

  it('marks a favourite under the "favorites" notice and answers whether a row changed', async () => {
    const { access, file, events } = await openAccess();
    channels(file, 1);
    await expect(access.setChannelFavorite('ch0', true)).resolves.toBe(true);
    await expect(access.setChannelFavorite('missing', true)).resolves.toBe(false);
    await expect(access.getFavoriteChannelCount()).resolves.toBe(1);
    expect(events).toEqual(['favorites:update', 'favorites:update']);
  });

  it.each([
    ['a list', '["b","a",3]', ['b', 'a']],
    ['not a list', '{"b":1}', []],
    ['unreadable', 'not json', []],
  ])('reads a favourite order stored as %s', async (_, stored, expected) => {
    const { access, file } = await openAccess();
    file.run("INSERT INTO prefs (key, value) VALUES ('favorite_source_order:s1', ?)", [stored]);
    await expect(access.getFavoriteSourceOrder('s1')).resolves.toEqual(expected);
  });

  it('stores the favourite order and tells the channel views', async () => {
    const { access, events } = await openAccess();
    await access.setFavoriteSourceOrder('s1', ['b', 'a']);
    await expect(access.getFavoriteSourceOrder('s1')).resolves.toEqual(['b', 'a']);
    expect(events).toEqual(['prefs:update', 'channels:update']);
  });
});
