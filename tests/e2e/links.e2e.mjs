// A web link the user clicks in the page opens in the desktop's browser (here a
// stand-in xdg-open that records its argument); the page itself never leaves
// the app, and other schemes are not handed on.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { chmodSync, existsSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startKemra } from './harness.mjs';
import { removeHome } from './processes.mjs';

const binary = process.env.KEMRA_BINARY;

test('a clicked web link goes to the desktop opener and the page stays', { timeout: 120_000 }, async () => {
  const bin = mkdtempSync(join(tmpdir(), 'kemra-opener-'));
  const record = join(bin, 'opened.txt');
  writeFileSync(join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$1" >> "${record}"\n`);
  chmodSync(join(bin, 'xdg-open'), 0o755);
  const app = await startKemra({ binary, env: { PATH: `${bin}:${process.env.PATH}` } });
  try {
    await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('[data-testid="app-version"]'))
      && !document.getElementById('boot-splash')), { what: 'the page, with the splash gone' });
    await app.execute(async () => {
      for (const [id, href, target] of [['local', 'file:///etc/passwd', '_self'], ['web', 'https://provider.example/help', '_blank']]) {
        const link = document.createElement('a');
        link.id = `e2e-${id}`;
        link.href = href;
        link.target = target;
        link.textContent = id;
        link.style.cssText = 'position:fixed;top:10px;left:10px;z-index:99999;padding:20px;background:#fff';
        document.body.append(link);
      }
      document.getElementById('e2e-web').style.left = '200px';
    });
    await app.click('#e2e-local');
    await app.click('#e2e-web');
    const origin = await app.execute(async () => window.location.origin);
    const opened = await app.waitFor(() => existsSync(record) && readFileSync(record, 'utf8'), {
      what: 'the opener to be started',
    });
    assert.equal(opened, 'https://provider.example/help\n');
    assert.equal(origin, 'kemra://localhost');
  } finally {
    await app.close();
    removeHome(bin);
  }
});
