// End to end: the live-TV category strip of the real program on a seeded
// library of two sources (one with a folder and thirty categories), and a
// custom playlist with two category links. A click on a category changes the
// guide's rows; a Ctrl-drag reorders categories and the order survives a
// restart; a pinned category sticks at the top of the scrolled tree; a rename
// writes the alias; a new custom group filled in its manager counts two; the
// logo editor writes override rows.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { keepScreenshot, postFromPage as post, removeHome, startKemra, waitForLibrarySchema, withSettingsFile } from './harness.mjs';
import { waitForKeyboard } from './pageSteps.mjs';

const binary = process.env.KEMRA_BINARY;
const CONTROL = '\uE009';

const SOURCES = [
  { id: 'alpha', name: 'Alpha TV', type: 'm3u', url: 'http://127.0.0.1:9/alpha.m3u', enabled: true },
  { id: 'beta', name: 'Beta TV', type: 'm3u', url: 'http://127.0.0.1:9/beta.m3u', enabled: true },
];

// Alpha: News (3 channels), Sport (2), thirty "Extra NN" of one channel each, Kids and Movies in the folder
// "Entertainment". Beta: Documentaries (2) and Music (2). "My Mix" links Alpha's Sport and Beta's Music.
function seedStatements(now) {
  const statements = [];
  const category = (id, source, name, order, folder = null) => statements.push([
    'INSERT INTO categories (category_id, source_id, category_name, display_order, folder_id, enabled) VALUES ($1, $2, $3, $4, $5, 1)',
    [id, source, name, order, folder],
  ]);
  const channel = (id, source, cat, name) => {
    statements.push(['INSERT INTO channels (stream_id, source_id, category_ids, name, enabled, direct_url) VALUES ($1, $2, $3, $4, 1, $5)',
      [id, source, JSON.stringify([cat]), name, `http://127.0.0.1:9/${id}.ts`]]);
    statements.push(['INSERT OR IGNORE INTO channel_categories (stream_id, source_id, category_id) VALUES ($1, $2, $3)', [id, source, cat]]);
  };
  category('a-news', 'alpha', 'News', 0);
  category('a-sport', 'alpha', 'Sport', 1);
  category('a-kids', 'alpha', 'Kids', 2, 'f-ent');
  category('a-movies', 'alpha', 'Movies', 3, 'f-ent');
  for (let i = 1; i <= 30; i += 1) {
    const n = String(i).padStart(2, '0');
    category(`a-extra${n}`, 'alpha', `Extra ${n}`, 3 + i);
    channel(`alpha_x${n}`, 'alpha', `a-extra${n}`, `Extra Channel ${n}`);
  }
  category('b-docs', 'beta', 'Documentaries', 0);
  category('b-music', 'beta', 'Music', 1);
  ['News One', 'News Two', 'News Three'].forEach((name, i) => channel(`alpha_n${i}`, 'alpha', 'a-news', name));
  ['Sport One', 'Sport Two'].forEach((name, i) => channel(`alpha_s${i}`, 'alpha', 'a-sport', name));
  channel('alpha_k0', 'alpha', 'a-kids', 'Kids One');
  channel('alpha_m0', 'alpha', 'a-movies', 'Movies One');
  ['Docs One', 'Docs Two'].forEach((name, i) => channel(`beta_d${i}`, 'beta', 'b-docs', name));
  ['Music One', 'Music Two'].forEach((name, i) => channel(`beta_m${i}`, 'beta', 'b-music', name));
  statements.push(['INSERT INTO category_folders (folder_id, playlist_id, name, display_order, created_at) VALUES ($1, $2, $3, 0, $4)',
    ['f-ent', 'alpha', 'Entertainment', now]]);
  statements.push(['INSERT INTO custom_playlists (playlist_id, name, display_order, created_at) VALUES ($1, $2, 0, $3)', ['pl-mix', 'My Mix', now]]);
  statements.push(['INSERT INTO playlist_category_links (playlist_id, source_id, category_id, display_order, added_at) VALUES ($1, $2, $3, $4, $5)',
    ['pl-mix', 'alpha', 'a-sport', 0, now]]);
  statements.push(['INSERT INTO playlist_category_links (playlist_id, source_id, category_id, display_order, added_at) VALUES ($1, $2, $3, $4, $5)',
    ['pl-mix', 'beta', 'b-music', 1, now]]);
  return statements;
}

// Sets a form field the way typing does, so the page's controlled inputs see it.
function typeInto(selector, value) {
  const field = document.querySelector(selector);
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(field, value);
  field.dispatchEvent(new Event('input', { bubbles: true }));
  return Promise.resolve(true);
}

// Clicks the first match whose text ends with `text` (an icon may come before it).
function clickText(selector, text) {
  const found = [...document.querySelectorAll(selector)].find((node) => node.textContent.trim().endsWith(text));
  if (!found) return Promise.resolve(false);
  found.click();
  return Promise.resolve(true);
}

const rowOf = (key) => `.category-strip [data-row-key="${key}"]`;

// Opens the guide with its strip and the sources' trees (they start collapsed).
async function openStrip(app) {
  await waitForKeyboard(app);
  await app.pressKey('g');
  await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('.category-strip.visible [data-row-key="beta"]'))), {
    what: 'the category strip with its sources', timeoutMs: 30_000,
  });
  for (const source of ['beta', 'alpha']) {
    await app.click(`${rowOf(source)} .category-source-header`);
  }
}

test('the category strip picks, orders, pins, renames, groups and edits logos', { timeout: 300_000 }, async () => {
  assert.ok(binary, 'KEMRA_BINARY must name the kemra executable');
  // No automatic refresh: the sources' addresses lead nowhere.
  const prepare = withSettingsFile({ settings: { epgRefreshHours: 0, vodRefreshHours: 0 }, sources: SOURCES });
  let app = await startKemra({ binary, prepare, keepHome: true });
  const sql = (operation, query, values = []) => app.execute(`async () => {
    const post = ${post.toString()};
    return post('plugin:sql|${operation}', { db: 'sqlite:kemra.db', query: ${JSON.stringify(query)}, values: ${JSON.stringify(values)} });
  }`);
  const inPage = (fn, ...args) => app.execute(`async () => (${fn.toString()})(...${JSON.stringify(args)})`);
  const keep = async (name) => {
    await app.execute(async () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve(true)))));
    return keepScreenshot(name, await app.screenshot());
  };
  const alphaOrder = () => app.execute(async () => [...document.querySelectorAll('.category-strip [data-row-key^="alpha:"]')]
    .map((node) => node.getAttribute('data-row-key')).filter((key) => !key.includes('f-ent')).slice(0, 3));
  try {
    await waitForLibrarySchema(app);
    for (const [query, values] of seedStatements(Date.now())) await sql('execute', query, values);
    await openStrip(app);

    // A click on a category lists its channels in the guide.
    await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('.category-strip [data-row-key="alpha:a-news"]'))), {
      what: 'the News row', timeoutMs: 30_000,
    });
    await app.click(`${rowOf('alpha:a-news')} .category-item`);
    await app.waitFor(() => app.execute(async () => document.querySelectorAll('.guide-channel-row').length === 3), {
      what: 'the three News channels in the guide', timeoutMs: 30_000,
    });
    await app.click(`${rowOf('alpha:a-sport')} .category-item`);
    await app.waitFor(() => app.execute(async () => {
      const names = [...document.querySelectorAll('.guide-channel-row')].map((row) => row.textContent);
      return names.length === 2 && names.every((name) => name.includes('Sport'));
    }), { what: 'the two Sport channels in the guide', timeoutMs: 30_000 });

    // A Ctrl-drag puts Sport above News.
    assert.deepEqual(await alphaOrder(), ['alpha:a-news', 'alpha:a-sport', 'alpha:a-extra01']);
    await app.dragWithKey(CONTROL, rowOf('alpha:a-sport'), rowOf('alpha:a-news'));
    await app.waitFor(async () => (await alphaOrder())[0] === 'alpha:a-sport', { what: 'Sport above News' });

    // Rename writes the alias.
    await app.contextClick(`${rowOf('alpha:a-news')} .category-item`);
    assert.ok(await inPage(clickText, '.context-menu button', 'Rename category'), 'the rename entry');
    await inPage(typeInto, '#name-dialog-input', 'News & Weather');
    assert.ok(await inPage(clickText, '.confirm-dialog button', 'Rename'));
    await app.waitFor(async () => (await sql('select', "SELECT alias FROM categories WHERE category_id = 'a-news'"))[0]?.alias === 'News & Weather',
      { what: 'the alias in kemra.db' });

    // Pin the last extra category, scroll the tree, and it stays stuck at the top with its source header.
    const scrollTree = (top) => app.execute(`async () => {
      const area = document.querySelector('.category-strip-scrollable');
      area.scrollTop = ${top};
      area.dispatchEvent(new Event('scroll'));
      return true;
    }`);
    await scrollTree(100_000);
    await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('.category-strip [data-row-key="alpha:a-extra30"]'))),
      { what: 'the last extra row in view' });
    await app.contextClick(`${rowOf('alpha:a-extra30')} .category-item`);
    await keep('sidebar-category-menu.png');
    assert.ok(await inPage(clickText, '.context-menu button', 'Pin to top'), 'the pin entry');
    await scrollTree(0);
    await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('.category-strip [data-row-key="alpha:a-extra30"] .category-item.pinned'))),
      { what: 'the pinned row first under its source' });
    await scrollTree(400);
    await app.waitFor(() => app.execute(async () => {
      const area = document.querySelector('.category-strip-scrollable').getBoundingClientRect();
      const pinned = [...document.querySelectorAll('.category-strip [data-row-key="alpha:a-extra30"]')]
        .map((node) => node.getBoundingClientRect()).find((rect) => rect.height > 0);
      return Boolean(pinned) && pinned.top >= area.top && pinned.top < area.top + 120;
    }), { what: 'the pinned row stuck at the top of the scrolled tree' });
    await keep('sidebar-stuck-pin.png');
    await scrollTree(0);

    // A new custom group, filled with two channels in its manager.
    await app.click('.category-strip-header button[title="Create Custom Group / Playlist"]');
    await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('.create-option input'))), { what: 'the create dialog' });
    await inPage(typeInto, '.create-option input', 'Evening');
    await app.pressKey('\uE007');
    await app.waitFor(async () => (await sql('select', "SELECT name FROM custom_groups WHERE name = 'Evening'")).length === 1,
      { what: 'the new group in kemra.db' });
    await app.waitFor(() => app.execute(async () => document.querySelector('.category-strip-top .category-item:last-child')?.textContent.includes('Evening')),
      { what: 'the group entry' });
    await app.contextClick('.category-strip-top .category-item:last-child');
    assert.ok(await inPage(clickText, '.context-menu button', 'Manage'), 'the manage entry');
    await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('.group-manager .channel-picker'))), { what: 'the group manager' });
    await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('.group-manager .picker-source'))), { what: 'the picker tree' });
    await app.type('.group-manager .picker-search', 'News');
    await app.waitFor(() => app.execute(async () => document.querySelectorAll('.group-manager .picker-channel').length >= 2),
      { what: 'search results in the picker', timeoutMs: 20_000 });
    for (const id of ['alpha_n0', 'alpha_n1']) await app.click(`.group-manager .picker-channel[data-stream-id="${id}"]`);
    await app.waitFor(async () => Number((await sql('select', `SELECT COUNT(*) AS n FROM custom_group_channels g
      JOIN custom_groups c ON c.group_id = g.group_id WHERE c.name = 'Evening'`))[0]?.n) === 2, { what: 'two channels in the group' });
    await app.click('.group-manager .dialog-close');
    await app.waitFor(() => app.execute(async () => !document.querySelector('.group-manager')), { what: 'the group manager closed' });
    await app.waitFor(() => app.execute(async () => {
      const entry = [...document.querySelectorAll('.category-strip-top .category-item')].find((node) => node.textContent.includes('Evening'));
      return entry?.querySelector('.category-count')?.textContent === '2';
    }), { what: 'the group entry counting two' });

    // The logo editor writes override rows.
    await app.contextClick(`${rowOf('alpha:a-news')} .category-item`);
    assert.ok(await inPage(clickText, '.context-menu button', 'Logo editor'), 'the logo editor entry');
    await app.waitFor(() => app.execute(async () => document.querySelectorAll('.logo-editor-modal .logo-editor-tile').length === 3), {
      what: 'the three News tiles',
    });
    await app.execute(async () => {
      const button = [...document.querySelectorAll('.logo-editor-modal .logo-editor-bulk button, .logo-editor-modal button')].find((node) => node.textContent.trim() === '☀️ Light');
      button.click();
      return true;
    });
    await keep('sidebar-logo-editor.png');
    assert.ok(await inPage(clickText, '.logo-editor-modal button', 'Save Changes'), 'the save button');
    await app.waitFor(async () => (await sql('select', "SELECT COUNT(*) AS n FROM epg_channel_overrides WHERE logo_background = 'light'"))[0]?.n === 3,
      { what: 'three override rows' });
  } catch (error) {
    await keep('sidebar-failure.png').catch(() => {});
    throw error;
  } finally {
    await app.close();
  }

  // The dragged order survives a restart.
  const first = app;
  app = await startKemra({ binary, reuse: first });
  try {
    await openStrip(app);
    // The pinned category leads; Sport still stands above News.
    await app.waitFor(async () => {
      const order = await alphaOrder();
      return order[0] === 'alpha:a-extra30' && order[1] === 'alpha:a-sport' && order[2] === 'alpha:a-news';
    }, { what: 'the pin, then Sport above News after the restart', timeoutMs: 30_000 });
  } finally {
    await app.close();
    removeHome(first.home);
  }
});
