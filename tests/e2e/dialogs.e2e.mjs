// The file and folder dialogs through the real shell. A test answers the next
// dialog ahead (a command of test automation only), and the answer goes the
// way of a real pick: the page may then reach the folder, in this run and the
// next, until it says the folder is no longer wanted.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { callFromPage, removeHome, startKemra } from './harness.mjs';

const binary = process.env.KEMRA_BINARY;

const waitForBridge = (app) => app.waitFor(
  () => app.execute(async () => Boolean(window.webkit?.messageHandlers?.kemra)), { what: 'the bridge' });

const names = (listing) => listing.answer?.map((entry) => entry.name) ?? listing;

test('a folder answered ahead joins the file scope and stays there after a restart until forgotten', { timeout: 180_000 }, async () => {
  const first = await startKemra({ binary, keepHome: true });
  const folders = { home: first.home, xdg: first.xdg };
  const media = join(first.home, 'Media');
  mkdirSync(join(media, 'Films'), { recursive: true });
  writeFileSync(join(media, 'notes.txt'), 'kept');
  try {
    try {
      await waitForBridge(first);
      assert.match((await callFromPage(first, 'plugin:fs|read_dir', { path: media })).error, /outside the allowed folders/);

      assert.deepEqual(await callFromPage(first, 'e2e_set_next_dialog_answer', { paths: [media] }), { answer: null });
      assert.deepEqual(await callFromPage(first, 'plugin:dialog|open', { directory: true, title: 'Media folder' }),
        { answer: media });
      assert.deepEqual(names(await callFromPage(first, 'plugin:fs|read_dir', { path: media })), ['Films', 'notes.txt']);

      // An answer is used once; a cancel answers as a cancelled dialog does.
      assert.deepEqual(await callFromPage(first, 'e2e_set_next_dialog_answer', { cancel: true }), { answer: null });
      assert.deepEqual(await callFromPage(first, 'plugin:dialog|open', { directory: true }), { answer: null });
      assert.match((await callFromPage(first, 'e2e_set_next_dialog_answer', { paths: ['Media'] })).error,
        /not an absolute path/);
    } finally {
      await first.close();
    }

    const again = await startKemra({ binary, reuse: folders });
    try {
      await waitForBridge(again);
      assert.deepEqual(await callFromPage(again, 'plugin:fs|read_text_file', { path: join(media, 'notes.txt') }),
        { answer: 'kept' });
      assert.deepEqual(await callFromPage(again, 'plugin:fs|forget_folder', { path: media }), { answer: true });
      assert.match((await callFromPage(again, 'plugin:fs|read_dir', { path: media })).error, /outside the allowed folders/);
    } finally {
      await again.close();
    }
    const kept = JSON.parse(readFileSync(join(folders.xdg.XDG_DATA_HOME, 'com.kemra.app', 'kept_folders.json'), 'utf8'));
    assert.deepEqual(kept, { folders: [] });
  } finally {
    removeHome(folders.home);
  }
});
