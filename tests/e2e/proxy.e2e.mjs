// End to end: with the SOCKS5 proxy on in the settings file, the real program
// plays a stream, fetches through the page's HTTP service and runs the
// connection test, all through a loopback SOCKS5 fake that alone knows the
// host names used; the password (with @ : / #) never reaches kemra.log.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { playerProperty, postFromPage as post, removeHome, startKemra, withSettingsFile } from './harness.mjs';
import { startMediaServer } from '../fakes/media_server.mjs';
import { PROXY_CREDENTIALS, startFakeSocks5Proxy } from '../fakes/socks5_proxy.mjs';

const binary = process.env.KEMRA_BINARY;
const { user: USER, password: PASSWORD } = PROXY_CREDENTIALS;

test('traffic goes through the SOCKS5 proxy and its password stays out of the log', { timeout: 180_000 }, async () => {
  assert.ok(binary, 'KEMRA_BINARY must name the kemra executable');
  const media = await startMediaServer({ clips: ['first'], seconds: 30 });
  const proxy = await startFakeSocks5Proxy({ binary, user: USER, password: PASSWORD });
  const mediaPort = new URL(media.clipUrl('first')).port;
  const clip = proxy.hostUrl('media.kemra.test', mediaPort, '/clips/first.ts');
  const app = await startKemra({
    binary,
    env: proxy.echoEnv,
    endpoints: proxy.echoEndpoints,
    keepHome: true,
    prepare: withSettingsFile({
      settings: {
        playerEngine: 'libmpv',
        socks5ProxyEnabled: true,
        socks5ProxyServer: proxy.server,
        socks5ProxyUsername: USER,
        socks5ProxyPassword: PASSWORD,
      },
    }),
  });
  try {
    const ip = await app.waitFor(() => app.execute(`async () => {
      const post = ${post.toString()};
      return post('test_proxy_connection');
    }`), { what: 'the connection test' });
    assert.equal(ip, '203.0.113.7');

    const fetched = await app.execute(`async (url) => {
      const post = ${post.toString()};
      const answer = await post('plugin:http|fetch', { rid: 'e2e-proxy', url, method: 'HEAD' });
      return answer.status;
    }`, clip);
    assert.equal(fetched, 200);

    // The page starts the player itself shortly after it loads, and a start
    // replaces whatever was loaded before it: load only once it has.
    await app.waitFor(async () => (await playerProperty(app, 'idle-active')) === 'yes', {
      what: 'the page starting the player', timeoutMs: 30_000,
    });
    await app.execute(`async (url) => {
      const post = ${post.toString()};
      return post('mpv_load', { url });
    }`, clip);
    await app.waitFor(async () => Number(await playerProperty(app, 'time-pos')) > 1, {
      what: 'the clip playing through the proxy', timeoutMs: 60_000,
    });

    const hosts = new Set(proxy.records.map((record) => record.host));
    assert.ok(hosts.has('echo.kemra.test'), JSON.stringify(proxy.records));
    assert.ok(hosts.has('media.kemra.test'), JSON.stringify(proxy.records));
    assert.ok(proxy.records.every((record) => record.authenticated && record.user === USER));
  } finally {
    await app.close();
    await proxy.close();
    await media.close();
  }
  try {
    const log = readFileSync(join(app.xdg.XDG_DATA_HOME, 'com.kemra.app', 'logs', 'kemra.log'), 'utf8');
    assert.match(log, /\[Proxy\] Applying SOCKS5 proxy settings/);
    assert.ok(!log.includes(PASSWORD), 'the proxy password is not logged');
  } finally {
    removeHome(app.home);
  }
});
