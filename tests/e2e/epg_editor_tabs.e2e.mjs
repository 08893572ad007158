// End to end: the EPG editor's guide tools in the real program. A global EPG
// link keeps the loopback guide in its cache file; from a guide channel the
// user opens the editor, finds a guide by name and applies it (the guide then
// shows its programmes), automatches the rest of the source and undoes the
// run, and releases the applied channel's feed lock in Matches.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { keepScreenshot, postFromPage as post, startKemra, waitForLibrarySchema, withSettingsFile } from './harness.mjs';
import { waitForKeyboard } from './pageSteps.mjs';
import { start as startGuide } from '../fakes/xmltv_server.mjs';

const binary = process.env.KEMRA_BINARY;

// Sets a form field the way typing does, so the page's controlled inputs see it.
function typeInto(selector, value) {
  const field = document.querySelector(selector);
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(field, value);
  field.dispatchEvent(new Event('input', { bubbles: true }));
  return Promise.resolve(true);
}

function clickButton(text, within = document) {
  const root = typeof within === 'string' ? document.querySelector(within) : within;
  const button = root && [...root.querySelectorAll('button')].find((candidate) => candidate.textContent.trim() === text && !candidate.disabled);
  if (!button) return Promise.resolve(false);
  button.click();
  return Promise.resolve(true);
}

// A right-click on a channel opens the editor, or a channel menu whose "Edit EPG" does.
function openEditorFromMenu() {
  if (document.querySelector('.epg-editor-modal')) return Promise.resolve(true);
  const entry = [...document.querySelectorAll('[role="menuitem"], button')].find((node) => node.textContent.trim().endsWith('Edit EPG'));
  entry?.click();
  return Promise.resolve(Boolean(document.querySelector('.epg-editor-modal')));
}

function openTab(prefix) {
  const tab = [...document.querySelectorAll('.epg-editor-tabs button')].find((button) => button.textContent.startsWith(prefix));
  tab?.click();
  return Promise.resolve(Boolean(tab));
}

test('the EPG editor finds and applies a guide, automatches a source and undoes it, and releases a lock', { timeout: 240_000 }, async () => {
  assert.ok(binary, 'KEMRA_BINARY must name the kemra executable');
  const guide = await startGuide({ channels: 0, programmes: 4, near: true });
  const link = { id: 'link1', name: 'Loopback Guide', url: `${guide.url}/guide.xml`, saveEntireEpg: true, sourceIds: ['e2e-src'], enabled: true };
  const app = await startKemra({
    binary,
    prepare: withSettingsFile({
      settings: { globalEpgLinks: [link] },
      sources: [{ id: 'e2e-src', name: 'Loopback TV', type: 'm3u', url: 'http://127.0.0.1:9/list.m3u', enabled: true }],
    }),
  });
  const sql = (operation, query, values = []) => app.execute(`async () => {
    const post = ${post.toString()};
    return post('plugin:sql|${operation}', { db: 'sqlite:kemra.db', query: ${JSON.stringify(query)}, values: ${JSON.stringify(values)} });
  }`);
  const inPage = (fn, ...args) => app.execute(`async () => (${fn.toString()})(...${JSON.stringify(args)})`);
  const keep = async (name) => {
    await app.execute(async () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve(true)))));
    return keepScreenshot(name, await app.screenshot());
  };
  const overrides = () => sql('select', 'SELECT stream_id, epg_channel_id, epg_source_id FROM epg_channel_overrides ORDER BY stream_id');
  try {
    await waitForLibrarySchema(app);
    await sql('execute', "INSERT INTO categories (category_id, source_id, category_name, enabled) VALUES ('e2e-cat', 'e2e-src', 'Loopback', 1)");
    const channels = [['e2e-src_1', 'UK: Loopback News HD'], ['e2e-src_2', 'Loopback Sport'], ['e2e-src_3', 'Loopback Movies'], ['e2e-src_4', 'Quiet Corner']];
    for (const [i, [id, name]] of channels.entries()) {
      await sql('execute', `INSERT INTO channels (stream_id, source_id, category_ids, name, channel_num, enabled, direct_url)
        VALUES ($1, 'e2e-src', '["e2e-cat"]', $2, $3, 1, $4)`, [id, name, i + 1, `http://127.0.0.1:9/${i + 1}.ts`]);
      await sql('execute', "INSERT OR IGNORE INTO channel_categories (stream_id, source_id, category_id) VALUES ($1, 'e2e-src', 'e2e-cat')", [id]);
    }
    const cached = await app.execute(`async (url) => {
      const post = ${post.toString()};
      const source = { sourceId: 'e2e-src', sourceName: 'Loopback TV', advancedEpgMatching: false, timeshiftHours: 0, clearExisting: false };
      await post('cache_entire_epg_db', { epgUrl: url, epgLinkId: 'link1', sources: [source] });
      await post('plugin:sql|load', { db: 'sqlite:epg_cache_link1.db' });
      const rows = await post('plugin:sql|select', { db: 'sqlite:epg_cache_link1.db', query: 'SELECT COUNT(*) AS n FROM epg_channels', values: [] });
      return rows[0].n;
    }`, link.url);
    assert.equal(cached, 4, 'the cache file holds the guide channels');
    await sql('execute', "DELETE FROM programs WHERE stream_id = 'e2e-src_1'");

    await waitForKeyboard(app);
    await app.pressKey('g');
    await app.waitFor(() => app.execute(async () => document.querySelectorAll('.guide-channel-row').length === 4), {
      what: 'the guide rows', timeoutMs: 30_000,
    });

    await app.contextClick('.guide-channel-info[data-stream-id="e2e-src_1"]');
    await app.waitFor(() => inPage(openEditorFromMenu), { what: 'the EPG editor', timeoutMs: 15_000 });

    // EPG Search: the guide's own names, then Apply on "Loopback News".
    assert.ok(await inPage(openTab, 'EPG Search'));
    assert.ok(await inPage(clickButton, 'EPG Names', '.epg-search-tab'));
    // The editor may still be settling the channel it opened: a field it clears is typed into again.
    const searchField = '.epg-search-tab input[placeholder="Search EPG channels…"]';
    await inPage(typeInto, searchField, 'Loopback News');
    await app.waitFor(async () => {
      const typed = await app.execute(`async () => document.querySelector(${JSON.stringify(searchField)})?.value ?? ''`);
      if (typed !== 'Loopback News') await inPage(typeInto, searchField, 'Loopback News');
      return app.execute(async () => [...document.querySelectorAll('.epg-search-id')].some((node) => node.textContent === 'news.uk'));
    }, { what: 'the search results', timeoutMs: 30_000 });
    assert.ok(await inPage(() => {
      const row = [...document.querySelectorAll('.epg-search-results li')].find((li) => li.querySelector('.epg-search-id')?.textContent === 'news.uk');
      const apply = [...row.querySelectorAll('button')].find((button) => button.textContent === 'Apply');
      apply.click();
      return Promise.resolve(true);
    }));
    await app.waitFor(() => app.execute(async () => document.querySelector('.epg-editor-modal input[placeholder="e.g. BBC.One.uk"]')?.value === 'news.uk'), {
      what: 'the applied TVG-ID on the Channel tab',
    });
    assert.deepEqual(await overrides(), [{ stream_id: 'e2e-src_1', epg_channel_id: 'news.uk', epg_source_id: 'global_epg_link1' }]);
    const copied = await sql('select', "SELECT COUNT(*) AS n FROM programs WHERE stream_id = 'e2e-src_1'");
    assert.equal(copied[0].n, 4, 'the guide\'s programmes are copied into the channel');

    // Automatch Missing over the source, on the guide's names.
    assert.ok(await inPage(openTab, 'Automatch Missing'));
    await app.waitFor(() => inPage(clickButton, 'EPG Names', '.epg-automatch-tab'), { what: 'the automatch tab' });
    await app.waitFor(() => inPage(clickButton, 'Auto-Match Missing in Source', '.epg-automatch-tab'), { what: 'the run button' });
    await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('.epg-automatch-figures'))), {
      what: 'the run\'s figures', timeoutMs: 30_000,
    });
    const figures = await app.execute(async () => Object.fromEntries([...document.querySelectorAll('.epg-automatch-figure')]
      .map((node) => [node.querySelector('span').textContent, Number(node.querySelector('strong').textContent)])));
    assert.deepEqual(figures, { matched: 2, ambiguous: 0, skipped: 1, errors: 0 });
    assert.deepEqual((await overrides()).map((row) => [row.stream_id, row.epg_channel_id]),
      [['e2e-src_1', 'news.uk'], ['e2e-src_2', 'sport.tv'], ['e2e-src_3', 'movies.extra']]);
    await app.execute(async () => {
      document.querySelector('.epg-automatch-results').scrollIntoView({ block: 'center' });
      return true;
    });
    console.log(`automatch results kept at ${await keep('epg_editor_automatch.png')}`);

    assert.ok(await inPage(clickButton, 'Undo all matches', '.epg-automatch-tab'));
    assert.ok(await inPage(clickButton, 'Undo all 2 matches?', '.epg-automatch-tab'));
    await app.waitFor(() => app.execute(async () => document.querySelectorAll('.epg-automatch-tag').length === 2), { what: 'the undone lines' });
    assert.deepEqual((await overrides()).map((row) => row.stream_id), ['e2e-src_1'], 'the run\'s mappings are gone');

    // Matches: the applied channel is locked to the link; release it.
    assert.ok(await inPage(openTab, 'Matches'));
    await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('.epg-matches-row.source'))), { what: 'the Matches tree' });
    assert.ok(await inPage(clickButton, 'Expand all', '.epg-matches-tab'));
    await app.waitFor(() => app.execute(async () => [...document.querySelectorAll('.epg-matches-row.channel .epg-matches-chip.lock')]
      .some((chip) => chip.textContent.includes('Loopback Guide (Cache)'))), { what: 'the lock chip' });
    console.log(`matches kept at ${await keep('epg_editor_matches.png')}`);
    assert.ok(await inPage(clickButton, 'Release lock', '.epg-matches-row.channel'));
    await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('.epg-matches-row.channel .epg-matches-chip.none'))), {
      what: 'the released lock',
    });
    assert.deepEqual(await overrides(), [{ stream_id: 'e2e-src_1', epg_channel_id: 'news.uk', epg_source_id: null }]);

    assert.ok(await inPage(clickButton, 'Close', '.epg-editor-footer'));
    await app.waitFor(() => app.execute(async () => {
      const row = document.querySelector('.guide-channel-info[data-stream-id="e2e-src_1"]')?.closest('.guide-channel-row');
      return !document.querySelector('.epg-editor-modal')
        && [...(row?.querySelectorAll('.program-title') ?? [])].some((title) => title.textContent.includes('Loopback News'));
    }), { what: 'the guide showing the applied programmes', timeoutMs: 30_000 });
  } finally {
    await app.close();
    await guide.close();
  }
});
