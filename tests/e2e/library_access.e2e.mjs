// End to end: in the real program, a disabled channel and an aliased category
// survive clearing the cache: the rows come back through the native bulk
// writers as a re-sync writes them, and the restore puts the user's changes on
// them again.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { waitForBulkWriters, startKemra } from './harness.mjs';

const binary = process.env.KEMRA_BINARY;

const post = async (cmd, args = {}) =>
  JSON.parse(await window.webkit.messageHandlers.kemra.postMessage(JSON.stringify({ cmd, args })));

test('customisations survive a cache clear and the re-sync after it', { timeout: 120_000 }, async () => {
  assert.ok(binary, 'KEMRA_BINARY must name the kemra executable');
  const app = await startKemra({ binary });
  try {
    await waitForBulkWriters(app);

    const outcome = await app.execute(`async () => {
      const post = ${post.toString()};
      const { libraryAccess: access, db } = await window.__kemraAutomation.library();
      const resync = async () => {
        await post('bulk_upsert_categories', { categories: [
          { category_id: 'e2e_news', source_id: 'e2e', category_name: 'News' },
          { category_id: 'e2e_film', source_id: 'e2e', category_name: 'Film' },
        ] });
        await post('bulk_upsert_channels', { channels: [
          { stream_id: 'e2e_1', source_id: 'e2e', category_ids: '["e2e_news"]', name: 'One' },
          { stream_id: 'e2e_2', source_id: 'e2e', category_ids: '["e2e_film"]', name: 'Two' },
        ] });
      };
      const count = async (sql) => (await db.query(sql))[0].n;

      await resync();
      await access.updateChannelsBatch([{ streamId: 'e2e_1', enabled: false }]);
      await access.updateCategoryAlias('e2e_news', 'My News');
      await access.clearAllCachedData();
      const cleared = {
        channels: await count('SELECT COUNT(*) AS n FROM channels'),
        categories: await count('SELECT COUNT(*) AS n FROM categories'),
      };

      await resync();
      await access.restoreUserCustomizations();
      return {
        cleared,
        channels: await db.query('SELECT stream_id, enabled FROM channels ORDER BY stream_id'),
        categories: await db.query('SELECT category_id, alias FROM categories ORDER BY category_id'),
        backups: await count("SELECT COUNT(*) AS n FROM prefs WHERE key = 'clear_cache_user_customizations_backup'"),
      };
    }`);

    assert.deepEqual(outcome, {
      cleared: { channels: 0, categories: 0 },
      channels: [
        { stream_id: 'e2e_1', enabled: 0 },
        { stream_id: 'e2e_2', enabled: null },
      ],
      categories: [
        { category_id: 'e2e_film', alias: null },
        { category_id: 'e2e_news', alias: 'My News' },
      ],
      backups: 0,
    });
  } finally {
    await app.close();
  }
});
