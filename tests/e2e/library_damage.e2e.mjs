// A damaged library file seen from outside: the program starts on a data
// folder whose kemra.db is no database, shows one notice naming the file, and
// leaves the file's bytes as they were.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { keepScreenshot, removeHome, startKemra } from './harness.mjs';

const binary = process.env.KEMRA_BINARY;

test('a kemra.db of random bytes shows one notice naming it and is left as it was', { timeout: 180_000 }, async () => {
  const garbage = randomBytes(64 * 1024);
  let file = null;
  const app = await startKemra({
    binary,
    keepHome: true,
    prepare: (xdg) => {
      const folder = join(xdg.XDG_DATA_HOME, 'com.kemra.app');
      mkdirSync(folder, { recursive: true });
      file = join(folder, 'kemra.db');
      writeFileSync(file, garbage);
    },
  });
  const notices = () => app.execute(async () => [...document.querySelectorAll('.library-damage-notice')].map((notice) => ({
    text: notice.innerText,
    role: notice.getAttribute('role'),
  })));
  try {
    await app.waitFor(() => app.execute(async () => Boolean(window.__kemraAutomation?.appRoot)), { what: 'the app root', timeoutMs: 60_000 });
    await app.waitFor(async () => (await notices()).length > 0, { what: 'the damage notice', timeoutMs: 30_000 });
    // The open, the native start-up and the health check all fail on the file by now or soon; one notice stays.
    await sleep(2_000);
    await app.execute(() => new Promise((resolve) => { requestAnimationFrame(() => requestAnimationFrame(() => resolve(true))); }));
    const shown = await notices();
    assert.equal(shown.length, 1, JSON.stringify(shown));
    assert.equal(shown[0].role, 'alert');
    assert.ok(shown[0].text.includes('The library file is damaged'), shown[0].text);
    assert.ok(shown[0].text.includes(`Kemra cannot read ${file}: file is not a database.`), shown[0].text);
    keepScreenshot('library_damage_notice.png', await app.screenshot());

    await app.click('.library-damage-notice .library-damage-dismiss');
    await app.waitFor(async () => (await notices()).length === 0, { what: 'the notice to close' });
  } finally {
    await app.close();
  }
  try {
    assert.ok(readFileSync(file).equals(garbage), 'kemra.db changed');
  } finally {
    removeHome(app.home);
  }
});
