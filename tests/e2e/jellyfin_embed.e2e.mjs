// The Jellyfin server's web client shown in a child web view over the main
// page, at the rectangle the page asks for; a play request in it crosses the
// title bridge intact (double spaces included), and the server hears of the
// playback from start to stop.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { callFromPage, keepDisplayScreenshot, recordNativeEvents, startKemra } from './harness.mjs';
import { ITEMS, TOKEN, startJellyfinServer } from '../fakes/jellyfin_server.mjs';

const binary = process.env.KEMRA_BINARY;
const EVENTS = { 9101: 'jellyfin:play', 9102: 'jellyfin:bridge-diagnostic' };

const recorded = (app, name) => app.execute(async (wanted) => (window.__jfEvents ?? []).filter((e) => e.name === wanted), name);

async function evalInEmbed(app, script) {
  const outcome = await callFromPage(app, 'e2e_jellyfin_embed_eval', { script });
  assert.deepEqual(outcome, { answer: true });
}

test('the embedded web client plays through the title bridge and reports its session', { timeout: 180_000 }, async () => {
  const jellyfin = await startJellyfinServer({ prefix: '/jellyfin' });
  const app = await startKemra({ binary });
  try {
    await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('[data-testid="app-version"]'))
      && !document.getElementById('boot-splash')), { what: 'the page, with the splash gone' });
    await app.execute(recordNativeEvents, '__jfEvents', EVENTS);

    const opened = await callFromPage(app, 'jellyfin_embed_open', {
      url: `${jellyfin.base}/web/`, x: 120, y: 90, width: 900, height: 560, debugLogging: false,
    });
    assert.deepEqual(opened, { answer: null });
    assert.deepEqual(await callFromPage(app, 'jellyfin_embed_is_open', {}), { answer: true });

    // The web client has loaded once its page answers through the title.
    await app.waitFor(async () => {
      await evalInEmbed(app, `document.title = 'kemra-jf:diag:' + JSON.stringify({ ready: Boolean(window.ApiClient
        && document.querySelectorAll('.card').length === 3 && localStorage.getItem('jellyfin_credentials')) });`);
      const diags = await recorded(app, 'jellyfin:bridge-diagnostic');
      return diags.some((d) => d.payload.ready === true);
    }, { what: "the fake's web client in the embed" });
    keepDisplayScreenshot('jellyfin_embed.png');

    // The remote page cannot read the program's own files, not even as an image.
    await evalInEmbed(app, `Promise.all([
      fetch('kemra://localhost/index.html').then((r) => r.text()).then((t) => 'read ' + t.length, () => 'refused'),
      new Promise((resolve) => { const image = new Image(); image.onload = () => resolve('loaded');
        image.onerror = () => resolve('refused'); image.src = 'kemra://localhost/app-icons/dark-screen.png'; }),
    ]).then((outcome) => { document.title = 'kemra-jf:diag:' + JSON.stringify({ appScheme: outcome }); });`);
    const scheme = await app.waitFor(async () => (await recorded(app, 'jellyfin:bridge-diagnostic'))
      .find((d) => d.payload.appScheme), { what: 'the app files asked for by the embed' });
    assert.deepEqual(scheme.payload.appScheme, ['refused', 'refused']);

    // The command bridge inside the remote page answers only its own few commands.
    await evalInEmbed(app, `(async () => {
      const post = (cmd, args) => window.webkit.messageHandlers.kemra.postMessage(JSON.stringify({ cmd, args }))
        .then((answer) => 'answered ' + answer, (error) => String(error && error.message || error));
      const bridge = [await post('jellyfin_embed_focus_signal', { kind: 'hover' }),
        await post('plugin:sql|execute', { db: 'sqlite:kemra.db', query: 'DROP TABLE x', values: [] }),
        await post('delete_download_file', { path: '/tmp/x' })];
      document.title = 'kemra-jf:diag:' + JSON.stringify({ bridge });
    })();`);
    const bridge = await app.waitFor(async () => (await recorded(app, 'jellyfin:bridge-diagnostic'))
      .find((d) => d.payload.bridge), { what: 'commands sent from the embed' });
    assert.deepEqual(bridge.payload.bridge, ['answered null', 'Command plugin:sql|execute not allowed by ACL',
      'Command delete_download_file not allowed by ACL']);

    const url = `${jellyfin.base}/Videos/${ITEMS.movie}/stream?Static=true&mediaSourceId=${ITEMS.movie}&api_key=${TOKEN}`;
    const overview = 'Two  spaces  here,   three there, a tab\tand  Ünïcode  at the end ';
    const payload = {
      url,
      title: ' A  Film ',
      item_id: ITEMS.movie,
      subtitle_stream_id: -1,
      episodes: Array.from({ length: 60 }, (_, i) => ({ id: `e${i}`, name: `Episode  ${i}`, overview })),
      diags: [{ kind: 'handoff', at: 1 }],
    };
    const text = JSON.stringify(payload);
    assert.ok(text.length > 5000);
    await evalInEmbed(app, `window.__kemraPendingPayload = ${JSON.stringify(text)}; document.title = 'kemra-jf:play:';`);
    const plays = await app.waitFor(async () => {
      const found = await recorded(app, 'jellyfin:play');
      return found.length > 0 && found;
    }, { what: 'jellyfin:play in the main page' });
    assert.equal(plays.length, 1);
    const play = plays[0].payload;
    assert.equal(play.url, url);
    assert.equal(play.title, ' A  Film ');
    assert.equal(play.subtitleStreamId, -1);
    assert.deepEqual(play.episodes, payload.episodes);
    assert.ok((await recorded(app, 'jellyfin:bridge-diagnostic')).some((d) => d.payload.kind === 'handoff'));

    assert.deepEqual(await callFromPage(app, 'jellyfin_confirm_playback', { url }), { answer: null });
    await app.waitFor(() => jellyfin.reports().length >= 1, { what: 'the start report' });
    assert.deepEqual(await callFromPage(app, 'jellyfin_embed_notify_playback_ended', { positionTicks: 123456789 }),
      { answer: null });
    const reports = jellyfin.reports();
    assert.deepEqual(reports.map((r) => r.path), ['/Sessions/Playing', '/Sessions/Playing/Stopped']);
    assert.equal(reports[0].body.ItemId, ITEMS.movie);
    assert.equal(reports[0].headers['x-emby-token'], TOKEN);
    assert.match(reports[0].headers.authorization, /^MediaBrowser Client="Kemra", Device=".+", Version="2\.5\.6", Token="0123/);
    assert.equal(reports[1].body.PositionTicks, 123456789);

    assert.deepEqual(await callFromPage(app, 'jellyfin_embed_close', {}), { answer: null });
    assert.deepEqual(await callFromPage(app, 'jellyfin_embed_is_open', {}), { answer: false });
  } catch (error) {
    // The program's own account of the bridge, for a failure to say more.
    const log = join(app.xdg.XDG_DATA_HOME, 'com.kemra.app', 'logs', 'kemra.log');
    const lines = existsSync(log) ? readFileSync(log, 'utf8').split('\n').filter((l) => l.includes('Jellyfin')) : [];
    throw new Error(`${error.message}\n${lines.join('\n')}`, { cause: error });
  } finally {
    await app.close();
    await jellyfin.close();
  }
});
