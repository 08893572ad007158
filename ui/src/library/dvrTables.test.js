// @vitest-environment node
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { SqlJsFile, tableColumns } from '../test/sqljsDatabase.js';
import { DVR_TABLE_NAMES, dvrLayout } from './dvrTables.js';

// The native DVR database checks its own statements against this fixture.
const FIXTURE = join(import.meta.dirname, '../../../tests/fixtures/db/dvr_tables.json');

describe('DVR table layout', () => {
  it('is the one the shared fixture holds', () => {
    expect(JSON.parse(readFileSync(FIXTURE, 'utf8'))).toEqual({ tables: dvrLayout() });
  });

  it('can add every column but the key to a table that lacks it', async () => {
    const file = await SqlJsFile.create();
    for (const table of DVR_TABLE_NAMES) {
      const { columns } = dvrLayout()[table];
      file.run(`CREATE TABLE ${table} (${columns[0].name} ${columns[0].declaration})`);
      file.run(`INSERT INTO ${table} DEFAULT VALUES`);
      for (const { name, add } of columns.slice(1)) file.run(`ALTER TABLE ${table} ADD COLUMN ${name} ${add}`);
      expect(tableColumns(file, table)).toEqual(columns.map((c) => c.name));
    }
  });
});
