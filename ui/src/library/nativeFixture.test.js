import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { openLibrary } from '../test/libraryHarness.js';
import { SqlJsFile } from '../test/sqljsDatabase.js';

// Native tests load their own copy of the library tables they write; it must
// stay the layout this page creates, column for column.
const NATIVE_COPY = join(import.meta.dirname, '../../../tests/fixtures/library_schema.sql');

const layout = (file, table) =>
  file.run(`SELECT name, type, "notnull", dflt_value, pk FROM pragma_table_info('${table}')`);

describe('native copy of the library layout', () => {
  it.skipIf(!existsSync(NATIVE_COPY))('matches the tables the page creates', async () => {
    const copy = await SqlJsFile.create(readFileSync(NATIVE_COPY, 'utf8'));
    const { file } = await openLibrary();
    const tables = copy.run("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'");
    expect(tables.length).toBeGreaterThan(0);
    for (const { name } of tables) expect({ name, columns: layout(copy, name) }).toEqual({ name, columns: layout(file, name) });
  });
});
