// End to end: the title bar's settings button opens the settings panel; the
// search for "proxy" shows one group of four entries and choosing one opens
// the Proxy tab; what is changed on the general screens is still there after
// a restart. With a proxy in the settings (the loopback SOCKS5 fake and its
// IP echo), the Proxy tab's connection test shows the address the echo saw.
// The Metadata tab checks a token against the loopback TMDB the test names.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { keepScreenshot, removeHome, startKemra, waitForLibrarySchema, withSettingsFile } from './harness.mjs';
import { startMetadataServer } from '../fakes/metadata_server.mjs';
import { PROXY_CREDENTIALS, startFakeSocks5Proxy } from '../fakes/socks5_proxy.mjs';
import { storedSettings } from './pageSteps.mjs';

const binary = process.env.KEMRA_BINARY;
const { user: PROXY_USER, password: PROXY_PASSWORD } = PROXY_CREDENTIALS;

const painted = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
// The sidebar scrolls: a tab further down is brought into view before it is clicked.
async function chooseTab(app, key) {
  await app.execute(async (wanted) => {
    document.querySelector(`.settings-nav-item[data-key="${wanted}"]`).scrollIntoView({ block: 'nearest' });
    return true;
  }, key);
  await app.click(`.settings-nav-item[data-key="${key}"]`);
}

async function openPanel(app) {
  await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('.app .title-bar.visible .settings-btn'))
    && !document.getElementById('boot-splash')), { what: 'the title bar' });
  await app.click('.title-bar .settings-btn');
  await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('.settings-panel .settings-nav-item.active'))), {
    what: 'the settings panel',
  });
}

test('the settings panel opens from the title bar, finds settings and opens their tab', { timeout: 180_000 }, async () => {
  assert.ok(binary, 'KEMRA_BINARY must name the kemra executable');
  const app = await startKemra({ binary, keepHome: true, prepare: withSettingsFile({ settings: { startupView: 'none' } }) });
  try {
    await waitForLibrarySchema(app, { appRoot: true });
    await openPanel(app);
    const tabs = await app.execute(async () => [...document.querySelectorAll('.settings-nav-item')].map((node) => node.textContent));
    assert.equal(tabs.length, 24);
    assert.equal(tabs[0], 'Sources');
    await app.execute(painted);
    console.log(`panel kept at ${keepScreenshot('settings_panel_sources.png', await app.screenshot())}`);

    await app.type('.settings-search-input', 'proxy');
    const groups = await app.waitFor(() => app.execute(async () => {
      const found = [...document.querySelectorAll('.settings-search-group')];
      return found.length ? found.map((group) => ({
        label: group.querySelector('.settings-search-group-label').textContent,
        items: [...group.querySelectorAll('.settings-search-item-label')].map((node) => node.textContent),
      })) : null;
    }), { what: 'the search results' });
    assert.deepEqual(groups, [{ label: 'Proxy', items: ['Proxy Settings', 'SOCKS5 Proxy Server', 'Proxy Username', 'Proxy Password'] }]);
    await app.execute(painted);
    console.log(`search results kept at ${keepScreenshot('settings_panel_search.png', await app.screenshot())}`);

    await app.click('.settings-search-item[data-entry="socks5-proxy-server"]');
    await app.waitFor(() => app.execute(async () => document.querySelector('.settings-nav-item.active')?.dataset.key === 'proxy'
      && Boolean(document.querySelector('.proxy-screen'))), { what: 'the proxy tab' });
    assert.equal(await app.execute(async () => document.querySelector('.settings-search-input').value), '');
    await app.execute(painted);
    console.log(`proxy tab kept at ${keepScreenshot('settings_panel_proxy.png', await app.screenshot())}`);

    // A change on the Startup tab reaches the settings file.
    await chooseTab(app, 'startup');
    await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('#remember-last-channels'))), { what: 'the startup tab' });
    await app.click('#remember-last-channels');
    await app.waitFor(() => storedSettings(app.xdg).rememberLastChannels === true, { what: 'the remembered choice in the settings file' });
    await app.click('#reopen-last-on-startup');
    await app.waitFor(() => storedSettings(app.xdg).reopenLastOnStartup === true, { what: 'the reopen choice in the settings file' });
    await app.execute(painted);
    console.log(`startup tab kept at ${keepScreenshot('settings_panel_startup.png', await app.screenshot())}`);

    for (const [tab, selector, shot] of [
      ['ui', '#launch-on-startup', 'settings_panel_ui.png'],
      ['about', '.settings-icon-grid', 'settings_panel_about.png'],
      ['metadata', '#tmdb-api-key', 'settings_panel_metadata.png'],
      ['discord', '#discord-rich-presence', 'settings_panel_discord.png'],
      ['nuvio', '.nuvio-settings', 'settings_panel_nuvio.png'],
    ]) {
      await chooseTab(app, tab);
      await app.waitFor(() => app.execute(async (wanted) => Boolean(document.querySelector(wanted)), selector), { what: `the ${tab} tab` });
      await app.execute(painted);
      console.log(`${tab} tab kept at ${keepScreenshot(shot, await app.screenshot())}`);
    }

    await app.click('.settings-panel .settings-close');
    await app.waitFor(() => app.execute(async () => !document.querySelector('.settings-panel')), { what: 'the panel closed' });
  } finally {
    await app.close();
  }

  const again = await startKemra({ binary, reuse: app });
  try {
    await waitForLibrarySchema(again, { appRoot: true });
    await openPanel(again);
    await chooseTab(again, 'startup');
    const switches = await again.waitFor(() => again.execute(async () => {
      const remember = document.querySelector('#remember-last-channels');
      return remember ? { remember: remember.checked, reopen: document.querySelector('#reopen-last-on-startup').checked } : null;
    }), { what: 'the startup tab after the restart' });
    assert.deepEqual(switches, { remember: true, reopen: true });
    // Switching remembering off takes reopening with it, on the screen and in the file.
    await again.click('#remember-last-channels');
    await again.waitFor(() => {
      const stored = storedSettings(again.xdg);
      return stored.rememberLastChannels === false && stored.reopenLastOnStartup === false;
    }, { what: 'both choices off in the settings file' });
    assert.equal(await again.execute(async () => document.querySelector('#reopen-last-on-startup').checked), false);
  } finally {
    await again.close();
    removeHome(app.home);
  }
});

test('with a seeded proxy the Proxy tab\'s connection test shows the address the echo saw', { timeout: 180_000 }, async () => {
  assert.ok(binary, 'KEMRA_BINARY must name the kemra executable');
  const proxy = await startFakeSocks5Proxy({ binary, user: PROXY_USER, password: PROXY_PASSWORD });
  const app = await startKemra({
    binary,
    env: proxy.echoEnv,
    endpoints: proxy.echoEndpoints,
    prepare: withSettingsFile({
      settings: {
        socks5ProxyEnabled: true,
        socks5ProxyServer: proxy.server,
        socks5ProxyUsername: PROXY_USER,
        socks5ProxyPassword: PROXY_PASSWORD,
      },
    }),
  });
  try {
    await waitForLibrarySchema(app, { appRoot: true });
    await openPanel(app);
    await chooseTab(app, 'proxy');
    await app.waitFor(() => app.execute(async () => document.querySelector('.proxy-screen .settings-status-card')?.textContent
      .includes('SOCKS5 Proxy is Enabled')), { what: 'the applied proxy on the Proxy tab' });
    await app.click('.proxy-test-button');
    const result = await app.waitFor(() => app.execute(async () => document.querySelector('[data-testid="proxy-test-result"]')?.textContent ?? null),
      { what: 'the connection test result', timeoutMs: 60_000 });
    assert.match(result, /Connection Test Successful/);
    assert.match(result, /203\.0\.113\.7/);
    assert.ok(proxy.records.some((record) => record.host === 'echo.kemra.test' && record.authenticated), JSON.stringify(proxy.records));
    await app.execute(painted);
    console.log(`connection test kept at ${keepScreenshot('settings_panel_proxy_test.png', await app.screenshot())}`);
  } finally {
    await app.close();
    await proxy.close();
  }
});

test('the Metadata tab checks a token against the TMDB the test names', { timeout: 180_000 }, async () => {
  assert.ok(binary, 'KEMRA_BINARY must name the kemra executable');
  const metadata = await startMetadataServer();
  const app = await startKemra({ binary, endpoints: { tmdb: metadata.origin }, prepare: withSettingsFile({ settings: { startupView: 'none' } }) });
  try {
    await waitForLibrarySchema(app, { appRoot: true });
    await openPanel(app);
    await chooseTab(app, 'metadata');
    await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('#tmdb-api-key'))), { what: 'the metadata tab' });
    await app.type('#tmdb-api-key', 'good-token');
    await app.click('.settings-key-check');
    await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('.settings-key-check.is-valid'))),
      { what: 'the token found valid' });
    assert.deepEqual(metadata.paths, ['/3/configuration']);
  } finally {
    await app.close();
    await metadata.close();
  }
});
