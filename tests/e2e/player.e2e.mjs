// The player commands seen from outside: a load through the real bridge logs
// the chosen engine with the stream address's credentials masked in kemra.log.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startKemra } from './harness.mjs';

const binary = process.env.KEMRA_BINARY;

const appFolder = (xdg) => join(xdg.XDG_DATA_HOME, 'com.kemra.app');

function logText(xdg) {
  try {
    return readFileSync(join(appFolder(xdg), 'logs', 'kemra.log'), 'utf8');
  } catch {
    return '';
  }
}

test('a load logs the engine with the address credentials masked', { timeout: 120_000 }, async () => {
  assert.ok(binary, 'KEMRA_BINARY must name the kemra executable');
  // The external engine is not running, so nothing is played and the load
  // answers after its log line.
  const app = await startKemra({
    binary,
    prepare: (xdg) => {
      mkdirSync(appFolder(xdg), { recursive: true });
      writeFileSync(join(appFolder(xdg), '.settings.dat'), JSON.stringify({ settings: { playerEngine: 'sidecar' } }));
    },
  });
  const urls = [
    ['http://127.0.0.1:9/e2e-user/S3cr%40t-e2e/4242.ts', 'http://127.0.0.1:9/***/***/4242.ts'],
    ['http://127.0.0.1:9/live/e2e-user/S3cr%40t-e2e/4243.m3u8', 'http://127.0.0.1:9/live/***/***/4243.m3u8'],
  ];
  try {
    for (const [url, shown] of urls) {
      const answer = await app.execute(async (address) => {
        try {
          await window.webkit.messageHandlers.kemra.postMessage(JSON.stringify({ cmd: 'mpv_load', args: { url: address } }));
          return 'answered';
        } catch (error) {
          return String(error?.message ?? error);
        }
      }, url);
      assert.equal(answer, 'IPC not connected');
      const line = `[MPV] mpv_load engine selected: Sidecar, url: ${shown}\n`;
      await app.waitFor(() => logText(app.xdg).includes(line), { what: `"${line.trim()}" in kemra.log` });
    }
    const text = logText(app.xdg);
    assert.ok(!text.includes('S3cr%40t-e2e'), 'the password reached kemra.log');
    assert.ok(!text.includes('e2e-user'), 'the user name reached kemra.log');
  } finally {
    await app.close();
  }
});
