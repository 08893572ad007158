// End to end: the channel menu and the EPG editor of the real program on a
// seeded library. A right-click on a guide channel opens the menu and "Edit
// EPG" the editor; the user maps a TVG-ID with a one-hour offset, hides a
// programme and adds one; kemra.db holds the override rows and the guide shows
// the result. Then the menu renames the channel, copies its URL, records it
// for five minutes and hides it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { keepScreenshot, postFromPage as post, startKemra, waitForLibrarySchema, withSettingsFile } from './harness.mjs';
import { waitForKeyboard } from './pageSteps.mjs';

const binary = process.env.KEMRA_BINARY;
const H = 3_600_000;

// Sets a form field the way typing does, so the page's controlled inputs see it.
function typeInto(selector, value) {
  const field = document.querySelector(selector);
  const prototype = field instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
  Object.getOwnPropertyDescriptor(prototype, 'value').set.call(field, value);
  field.dispatchEvent(new Event('input', { bubbles: true }));
  return Promise.resolve(true);
}

function clickButton(text, within = document) {
  const root = typeof within === 'string' ? document.querySelector(within) : within;
  const button = [...root.querySelectorAll('button')].find((candidate) => candidate.textContent.trim() === text);
  if (!button) return Promise.resolve(false);
  button.click();
  return Promise.resolve(true);
}

test('the channel menu and the EPG editor map, shift, edit, rename, copy, record and hide a channel', { timeout: 240_000 }, async () => {
  assert.ok(binary, 'KEMRA_BINARY must name the kemra executable');
  const app = await startKemra({
    binary,
    prepare: withSettingsFile({
      settings: {},
      sources: [{ id: 'e2e-src', name: 'Loopback TV', type: 'm3u', url: 'http://127.0.0.1:9/list.m3u', enabled: true }],
    }),
  });
  const sql = (operation, query, values = []) => app.execute(`async () => {
    const post = ${post.toString()};
    return post('plugin:sql|${operation}', { db: 'sqlite:kemra.db', query: ${JSON.stringify(query)}, values: ${JSON.stringify(values)} });
  }`);
  const inPage = (fn, ...args) => app.execute(`async () => (${fn.toString()})(...${JSON.stringify(args)})`);
  // The screenshot after the page has painted what it holds now.
  const keep = async (name) => {
    await app.execute(async () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve(true)))));
    return keepScreenshot(name, await app.screenshot());
  };
  const present = (selector) => app.execute(`async () => Boolean(document.querySelector(${JSON.stringify(selector)}))`);
  const cell = '.guide-channel-info[data-stream-id="e2e-src_1"]';
  // Opens the channel's menu and picks an entry of its main view. The driver's right-click also ends in a
  // click on the cell, which plays the channel and, a second time within 500 ms, closes the guide; after the
  // first real right-click the menu is asked for with the context-menu event alone.
  const pickFromMenu = async (entry) => {
    await inPage((selector) => {
      const target = document.querySelector(selector);
      const box = target.getBoundingClientRect();
      target.dispatchEvent(new MouseEvent('contextmenu', {
        bubbles: true, cancelable: true, button: 2, clientX: box.left + box.width / 2, clientY: box.top + box.height / 2,
      }));
      return Promise.resolve(true);
    }, cell);
    await app.waitFor(() => present('.channel-context-menu'), { what: 'the channel menu' });
    assert.ok(await inPage(clickButton, entry, '.channel-context-menu'), `the entry ${entry}`);
  };
  // The result message's text, once its OK has closed it and the menu with it.
  const closeMessage = async (what) => {
    await app.waitFor(() => present('.message-dialog'), { what });
    const text = await app.execute(async () => document.querySelector('.message-dialog .confirm-message').textContent);
    await app.click('.message-dialog .btn-primary');
    await app.waitFor(async () => !(await present('.message-dialog')) && !(await present('.channel-context-menu')), {
      what: 'the menu closed with its message',
    });
    return text;
  };
  try {
    await waitForLibrarySchema(app);
    const now = Date.now();
    const first = Math.floor(now / H) * H - 2 * H;
    await sql('execute', `INSERT INTO channels (stream_id, source_id, category_ids, name, channel_num, enabled, epg_channel_id, direct_url)
      VALUES ('e2e-src_1', 'e2e-src', '["e2e-cat"]', 'Loopback News', 1, 1, 'old.news', 'http://127.0.0.1:9/1.ts')`);
    const titles = ['Night Desk', 'Early Brief', 'Morning Report', 'World Today', 'Market Watch', 'Evening Round-up'];
    for (const [i, title] of titles.entries()) {
      await sql('execute', 'INSERT INTO programs (id, stream_id, title, start, "end", source_id) VALUES ($1, $2, $3, $4, $5, $6)',
        [`e2e-src_1_${i}`, 'e2e-src_1', title, new Date(first + i * H).toISOString(), new Date(first + (i + 1) * H).toISOString(), 'e2e-src']);
    }

    await waitForKeyboard(app);
    await app.pressKey('g');
    await app.waitFor(() => app.execute(async () => document.querySelectorAll('.guide-channel-row').length === 1), {
      what: 'the guide row', timeoutMs: 30_000,
    });

    await app.contextClick(cell);
    await app.waitFor(() => present('.channel-context-menu'), { what: 'the channel menu' });
    console.log(`menu kept at ${await keep('channel_menu.png')}`);
    assert.ok(await inPage(clickButton, 'Edit EPG', '.channel-context-menu'), 'the Edit EPG entry');
    await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('.epg-editor-modal input[placeholder="e.g. BBC.One.uk"]'))), {
      what: 'the EPG editor', timeoutMs: 15_000,
    });
    // The form fills in from the stored rows after it opens; typing before that would be overwritten.
    await app.waitFor(() => app.execute(async () => document.querySelector('.epg-editor-modal input[placeholder="e.g. BBC.One.uk"]')
      ?.value === 'old.news'), { what: 'the loaded TVG-ID' });
    // Typed again until it holds: on a busy machine a late load of the stored rows can still land after typing.
    const tvgField = '.epg-editor-modal input[placeholder="e.g. BBC.One.uk"]';
    await app.waitFor(async () => {
      await inPage(typeInto, tvgField, 'e2e.news');
      await new Promise((resolve) => setTimeout(resolve, 300));
      return app.execute(`async () => document.querySelector(${JSON.stringify(tvgField)})?.value === 'e2e.news'`);
    }, { what: 'the typed TVG-ID' });
    assert.ok(await inPage(clickButton, '+1h', '.epg-editor-modal'), 'the +1h preset');
    assert.ok(await inPage(clickButton, 'Save Channel Override', '.epg-editor-modal'), 'the save button');
    await app.waitFor(() => app.execute(async () => document.querySelector('.epg-editor-saved')?.textContent === '✓ Saved'), {
      what: 'the saved notice',
    });
    const [override] = await sql('select', "SELECT epg_channel_id, timeshift_hours FROM epg_channel_overrides WHERE stream_id = 'e2e-src_1'");
    assert.deepEqual(override, { epg_channel_id: 'e2e.news', timeshift_hours: 1 });
    console.log(`editor kept at ${await keep('epg_editor_channel.png')}`);

    // Programs tab: hide "Morning Report", add a programme of our own.
    const tab = await inPage(() => {
      const button = [...document.querySelectorAll('.epg-editor-tabs button')].find((b) => b.textContent.startsWith('Programs'));
      button?.click();
      return Promise.resolve(Boolean(button));
    });
    assert.ok(tab, 'the Programs tab');
    await app.waitFor(() => app.execute(async () => document.querySelectorAll('.epg-program-row').length === 6), {
      what: 'the six programmes',
    });
    assert.ok(await inPage(() => {
      const row = [...document.querySelectorAll('.epg-program-row')].find((r) => r.textContent.includes('Morning Report'));
      const remove = [...row.querySelectorAll('button')].find((b) => b.textContent === 'Delete');
      remove.click();
      return Promise.resolve(true);
    }));
    await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('.epg-program-row.hidden'))), { what: 'the hidden row' });

    assert.ok(await inPage(clickButton, 'Add Program', '.epg-editor-programs-toolbar'));
    const local = (ms) => {
      const d = new Date(ms);
      const p = (n) => String(n).padStart(2, '0');
      return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())}T${p(d.getHours())}:${p(d.getMinutes())}`;
    };
    const customStart = Math.floor(now / 60_000) * 60_000 + 5 * 60_000;
    // On a loaded machine a value set by script can lose its change to the render of the guide behind the
    // editor: each field is set again until the form holds all three and offers its button.
    const fields = [
      ['.epg-program-add input[placeholder="Program title"]', 'E2E Custom Show'],
      ['.epg-program-add input[aria-label="Start *"]', local(customStart)],
      ['.epg-program-add input[aria-label="End *"]', local(customStart + 40 * 60_000)],
    ];
    await app.waitFor(async () => {
      for (const [selector, value] of fields) {
        const held = await app.execute(`async () => document.querySelector(${JSON.stringify(selector)})?.value ?? ''`);
        if (held !== value) await inPage(typeInto, selector, value);
      }
      return app.execute(async () => document.querySelector('.epg-program-add button[type=submit]')?.disabled === false);
    }, { what: 'the new programme\'s fields' });
    assert.ok(await inPage(clickButton, 'Add Program', '.epg-program-add'));
    await app.waitFor(() => app.execute(async () => [...document.querySelectorAll('.epg-program-row.custom')]
      .some((row) => row.textContent.includes('E2E Custom Show'))), { what: 'the added programme' });
    console.log(`programmes kept at ${await keep('epg_editor_programs.png')}`);

    const edits = await sql('select', 'SELECT stream_id, title, is_deleted, is_custom FROM epg_program_overrides ORDER BY is_custom');
    assert.deepEqual(edits, [
      { stream_id: 'e2e-src_1', title: 'Morning Report', is_deleted: 1, is_custom: 0 },
      { stream_id: 'e2e-src_1', title: 'E2E Custom Show', is_deleted: 0, is_custom: 1 },
    ]);

    assert.ok(await inPage(clickButton, 'Close', '.epg-editor-footer'));
    await app.waitFor(() => app.execute(async () => {
      const titles = [...document.querySelectorAll('.guide-channel-row .program-title')].map((e) => e.textContent);
      return !document.querySelector('.epg-editor-modal') && titles.includes('E2E Custom Show') && !titles.includes('Morning Report');
    }), { what: 'the guide showing the edits', timeoutMs: 30_000 });
    const shifted = await sql('select',
      "SELECT start FROM programs_effective WHERE id = 'e2e-src_1_0'");
    assert.equal(Date.parse(shifted[0].start), first + H, 'the +1 h offset moves the guide times');
    console.log(`guide kept at ${await keep('epg_editor_guide.png')}`);

    // Rename: the row shows the alias.
    await pickFromMenu('Rename channel');
    await app.waitFor(() => present('#name-dialog-input'), { what: 'the rename prompt' });
    await inPage(typeInto, '#name-dialog-input', 'E2E Renamed');
    assert.ok(await inPage(clickButton, 'Rename', '.confirm-dialog'), 'the Rename button');
    assert.equal(await closeMessage('the renamed message'), 'Loopback News is now displayed as "E2E Renamed"');
    await app.waitFor(() => app.execute(async () => document.querySelector('.guide-channel-row')?.textContent.includes('E2E Renamed')), {
      what: 'the row under its alias',
    });

    // Copy: the clipboard is handed the stream URL. What it was handed is noted on the way, as reading the
    // clipboard back from the page would open the web view's own paste prompt.
    await app.execute(async () => {
      const write = navigator.clipboard.writeText.bind(navigator.clipboard);
      navigator.clipboard.writeText = (text) => {
        window.__e2eCopied = text;
        return write(text);
      };
      return true;
    });
    await pickFromMenu('Copy stream URL');
    assert.equal(await closeMessage('the copied message'), 'Stream URL copied');
    assert.equal(await app.execute(async () => window.__e2eCopied), 'http://127.0.0.1:9/1.ts');

    // Quick record of five minutes: a schedule row from now.
    await pickFromMenu('Quick Record');
    assert.ok(await inPage(clickButton, '5 min', '.channel-context-menu'), 'the 5 min duration');
    console.log(`quick record kept at ${await keep('channel_menu_quick_record.png')}`);
    assert.ok(await inPage(clickButton, 'Record 5 min', '.channel-context-menu'), 'the record button');
    assert.equal(await closeMessage('the scheduled message'), 'E2E Renamed scheduled for 5 minutes');
    const [schedule] = await sql('select', 'SELECT channel_id, program_title, scheduled_start, scheduled_end FROM dvr_schedules');
    assert.deepEqual({ ...schedule, length: schedule.scheduled_end - schedule.scheduled_start }, {
      ...schedule, channel_id: 'e2e-src_1', program_title: 'E2E Renamed - Quick Record', length: 300,
    });

    // Hide: the row goes.
    await pickFromMenu('Hide channel');
    assert.equal(await closeMessage('the hidden message'), 'E2E Renamed has been hidden');
    await app.waitFor(() => app.execute(async () => document.querySelectorAll('.guide-channel-row').length === 0), {
      what: 'the hidden row gone', timeoutMs: 30_000,
    });
  } finally {
    await app.close();
  }
});
