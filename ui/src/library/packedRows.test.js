import { describe, expect, it } from 'vitest';
import { openLibrary } from '../test/libraryHarness.js';
import { selectPacked } from './packedRows.js';

describe('selectPacked', () => {
  it('gives the rows of a statement as objects of the asked fields, nulls and numbers kept', async () => {
    const { db } = await openLibrary();
    await db.execute("INSERT INTO categories (category_id, source_id, category_name, display_order) VALUES ('a', 's', 'A \"quoted\"', 2), ('b', 's', NULL, NULL)");
    const rows = await selectPacked((sql, values) => db.query(sql, values),
      'SELECT category_id, category_name, display_order FROM categories WHERE source_id = ?', ['category_id', 'category_name', 'display_order'], ['s']);
    expect(rows.sort((x, y) => x.category_id.localeCompare(y.category_id))).toEqual([
      { category_id: 'a', category_name: 'A "quoted"', display_order: 2 },
      { category_id: 'b', category_name: null, display_order: null },
    ]);
    await expect(selectPacked((sql, values) => db.query(sql, values), 'SELECT 1 AS x WHERE 0', ['x'])).resolves.toEqual([]);
    await expect(selectPacked(() => [], 'SELECT 1', ['bad name'])).rejects.toThrow('Invalid SQL identifier');
  });
});
