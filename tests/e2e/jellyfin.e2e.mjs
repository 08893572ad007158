// The Jellyfin tab in the real program against the loopback Jellyfin server
// (tests/fakes/jellyfin_server.mjs) at a UI scale of 125 %: a login connects
// it, the server's page covers the tab's host area, the remote's arrows move
// a focus ring over its cards and up past the top hands the focus back. A
// play there opens the static stream in Kemra's player at the resume point
// with the subtitle picked in the page; a repeated play() gives one payload;
// stopping returns the page to the item; with the server gone a cold play
// still hands over, without chapters and episodes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  callFromPage, keepDisplayScreenshot, playerProperty, recordNativeEvents, startKemra,
} from './harness.mjs';
import { ITEMS, TOKEN, USER, startJellyfinServer } from '../fakes/jellyfin_server.mjs';

const binary = process.env.KEMRA_BINARY;
const EVENTS = { 9201: 'jellyfin:play', 9202: 'jellyfin:bridge-diagnostic' };
const EPISODE = 'e0000000000000000000000000000001';

const recorded = (app, name) => app.execute(async (wanted) => (window.__jfEvents ?? []).filter((e) => e.name === wanted), name);

// Runs a script in the embedded page; what it reports comes back as a diagnostic title.
async function evalInEmbed(app, script) {
  assert.deepEqual(await callFromPage(app, 'e2e_jellyfin_embed_eval', { script }), { answer: true });
}

let asked = 0;
async function askEmbed(app, expression) {
  asked += 1;
  const tag = `q${asked}`;
  await evalInEmbed(app, `Promise.resolve().then(() => (${expression})).then((value) => {
    document.title = 'kemra-jf:diag:' + JSON.stringify({ tag: ${JSON.stringify(tag)}, value });
  }, (error) => { document.title = 'kemra-jf:diag:' + JSON.stringify({ tag: ${JSON.stringify(tag)}, error: String(error) }); });`);
  const found = await app.waitFor(async () => (await recorded(app, 'jellyfin:bridge-diagnostic'))
    .find((d) => d.payload?.tag === tag), { what: `the embed's answer to ${expression}` });
  return found.payload.value;
}

const setField = (placeholder, value) => `(() => {
  const input = document.querySelector('input[placeholder=${JSON.stringify(placeholder)}]');
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, ${JSON.stringify(value)});
  input.dispatchEvent(new Event('input', { bubbles: true }));
})()`;

const navigate = (app, command) => app.execute(async (wanted) => {
  const { spatialNavigate } = await window.__kemraAutomation.navigation();
  return spatialNavigate(wanted);
}, command);

test('the Jellyfin tab connects, navigates the server\'s page and hands its play to Kemra\'s player', { timeout: 240_000 }, async () => {
  const jellyfin = await startJellyfinServer();
  const app = await startKemra({ binary });
  let serverUp = true;
  try {
    await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('[data-testid="app-version"]'))
      && !document.getElementById('boot-splash')), { what: 'the page, with the splash gone' });
    await app.execute(recordNativeEvents, '__jfEvents', EVENTS);
    // Jellyfin on and the UI at 125 %, as the settings pane sets them.
    await app.execute(async () => {
      const { useSettingsStore } = await window.__kemraAutomation.settings();
      useSettingsStore.getState().setJellyfinSettings({ jellyfinEnabled: true });
      useSettingsStore.getState().setUiScale(125);
      return true;
    });
    await app.execute(async () => { window.dispatchEvent(new CustomEvent('kemra:navigate-view', { detail: { view: 'jellyfin' } })); });
    await app.waitFor(() => app.execute(async () => document.querySelector('.jellyfin-empty')?.getBoundingClientRect().width > 0),
      { what: 'the Jellyfin tab' });

    // A login, then the server's page over the tab's host area.
    // The fields are typed until they hold the text (the view may still be settling in), then Connect.
    await app.waitFor(() => app.execute(`async () => {
      ${setField('Server URL — e.g. http://192.168.1.10:8096', jellyfin.base)};
      ${setField('Username (if required)', USER.name)};
      ${setField('Password (if required)', USER.password)};
      await new Promise((resolve) => setTimeout(resolve, 100));
      const values = [...document.querySelectorAll('.jellyfin-input')].map((input) => input.value);
      return values.join('|') === ${JSON.stringify([jellyfin.base, USER.name, USER.password].join('|'))};
    }`), { what: 'the typed fields' });
    await app.execute(async () => {
      [...document.querySelectorAll('.jellyfin-btn')].find((b) => b.textContent === 'Connect').click();
      return true;
    });
    await app.waitFor(() => app.execute(async () => document.querySelector('.jellyfin-notice')?.textContent
      === 'Connected — authenticated as alice.'), { what: 'the login' }).catch(async (error) => {
      const state = await app.execute(async () => ({ notice: document.querySelector('.jellyfin-notice')?.textContent,
        fields: [...document.querySelectorAll('.jellyfin-input')].map((i) => i.value), buttons: [...document.querySelectorAll('.jellyfin-btn')].map((b) => b.textContent) }));
      throw new Error(`${error.message}: ${JSON.stringify(state)} ${JSON.stringify(jellyfin.requests.map((r) => r.path))}`);
    });
    const login = jellyfin.requests.find((r) => r.path === '/Users/AuthenticateByName');
    assert.match(login.headers['x-emby-authorization'], /^MediaBrowser Client="Kemra", Device=".+", DeviceId="[0-9a-f-]{36}", Version="2\.5\.6"$/);
    await app.waitFor(async () => (await callFromPage(app, 'jellyfin_embed_is_open', {})).answer === true, { what: 'the embed' });
    let seen = null;
    await app.waitFor(async () => {
      try {
        seen = await askEmbed(app, "({ cards: document.querySelectorAll('.card').length, nav: typeof window.__kemraJfNav, hooked: Boolean(window.__kemraJfHooked), href: location.href })");
        return seen.cards === 3 && seen.nav === 'function';
      } catch (error) {
        seen = String(error.message);
        return false;
      }
    }, { what: "the server's page with the injected script" }).catch((error) => { throw new Error(`${error.message}: ${JSON.stringify(seen)}`); });
    // The host's box in viewport pixels: the page reports boxes inside its zoomed root unscaled.
    const host = await app.execute(async () => {
      const box = document.querySelector('.jellyfin-frame-wrap').getBoundingClientRect();
      const zoom = getComputedStyle(document.documentElement).getPropertyValue('--app-zoom').trim();
      return { width: box.width * Number(zoom), height: box.height * Number(zoom), zoom };
    });
    assert.equal(host.zoom, '1.25');
    const embedSize = await askEmbed(app, '({ width: innerWidth, height: innerHeight })');
    assert.ok(Math.abs(embedSize.width - host.width) <= 2 && Math.abs(embedSize.height - host.height) <= 2,
      `the embed ${JSON.stringify(embedSize)} covers the host ${JSON.stringify(host)}`);

    // The remote's arrows: into the page from the toolbar, along the cards, and up past the top back out.
    await app.execute(async () => {
      const { focusElement } = await window.__kemraAutomation.navigation();
      focusElement([...document.querySelectorAll('.jellyfin-toolbar button')].find((b) => b.textContent === 'Reload'));
      return true;
    });
    const ring = () => askEmbed(app, `(() => { const el = document.querySelector('.kemra-tv-focus');
      return el ? { card: el.classList.contains('card'), text: el.textContent } : null; })()`);
    await navigate(app, 'down');
    await app.waitFor(ring, { what: 'the ring in the page' });
    let onCard = null;
    for (let i = 0; i < 3 && !onCard; i += 1) {
      await navigate(app, 'down');
      await new Promise((resolve) => setTimeout(resolve, 400));
      const at = await ring();
      if (at?.card) onCard = at;
    }
    assert.ok(onCard, 'a down press puts the ring on a card');
    await navigate(app, onCard.text === 'News Live' ? 'left' : 'right');
    const moved = await app.waitFor(async () => { const at = await ring(); return at?.card && at.text !== onCard.text && at; },
      { what: 'the ring on the next card' });
    assert.ok(['A  Film', 'Episode 1', 'News Live'].includes(moved.text));
    await new Promise((resolve) => setTimeout(resolve, 300));
    keepDisplayScreenshot('jellyfin.png');
    for (let i = 0; i < 4; i += 1) {
      if (await app.execute(async () => Boolean(document.activeElement?.closest('.jellyfin-toolbar')))) break;
      await navigate(app, 'up');
      await new Promise((resolve) => setTimeout(resolve, 250));
    }
    assert.ok(await app.waitFor(() => app.execute(async () => Boolean(document.activeElement?.closest('.jellyfin-toolbar'))),
      { what: 'the focus back on the toolbar' }));

    // A subtitle picked on the episode's page, then play() twice, 300 ms apart.
    // No title is written while a play is on its way: the marker would be lost.
    await evalInEmbed(app, `(async () => {
      AppRouter.showItem('${EPISODE}');
      await new Promise((resolve) => setTimeout(resolve, 500));
      const select = document.getElementById('subtitles');
      select.value = '4';
      select.dispatchEvent(new Event('change', { bubbles: true }));
      __fakeJellyfinPlay(1);
      await new Promise((resolve) => setTimeout(resolve, 300));
      __fakeJellyfinPlay(1);
    })();`);
    const plays = await app.waitFor(async () => {
      const found = await recorded(app, 'jellyfin:play');
      return found.length > 0 && found;
    }, { what: 'the play request' });
    await new Promise((resolve) => setTimeout(resolve, 2000));
    assert.equal((await recorded(app, 'jellyfin:play')).length, 1);
    const play = plays[0].payload;
    const url = new URL(play.url);
    assert.equal(url.pathname, `/Videos/${EPISODE}/stream`);
    assert.equal(url.searchParams.get('startTimeTicks'), '600000000');
    assert.equal(url.searchParams.get('api_key'), TOKEN);
    assert.equal(play.subtitleStreamId, 4);
    assert.equal(play.subtitleUrl, `${jellyfin.base}/Videos/${EPISODE}/${EPISODE}/Subtitles/4/0/Stream.vtt?api_key=${TOKEN}`);
    assert.equal(play.seriesId, ITEMS.series);
    assert.equal(play.episodes.length, 150);
    assert.ok(play.chapters.length > 0);

    const path = await app.waitFor(async () => {
      const value = await playerProperty(app, 'path');
      return typeof value === 'string' && value.includes(`/Videos/${EPISODE}/stream`) && value;
    }, { what: "Kemra's player on the stream", timeoutMs: 30_000 });
    assert.match(path, /startTimeTicks=600000000/);
    await app.waitFor(() => jellyfin.reports().some((r) => r.path === '/Sessions/Playing' && r.body?.ItemId === EPISODE),
      { what: 'the start report' });

    // Stopping hands the page back: the tab shows it again, loaded afresh on the item.
    await askEmbed(app, '(window.__beforeStop = true)');
    // Back from the player, with the back arrow of its header (shown, as the controls, on a mouse move).
    let nudge = 0;
    await app.waitFor(async () => {
      nudge = (nudge + 1) % 2;
      await app.moveMouse(600 + nudge * 20, 400);
      // Pressed in the same step it is found in: on a slow machine the header can fade out between two requests.
      return app.execute(async () => {
        const arrow = document.querySelector('.playback-header:not(.hiding) .playback-header-back');
        arrow?.click();
        return Boolean(arrow);
      });
    }, { what: "the player's back arrow" });
    await app.waitFor(() => jellyfin.reports().some((r) => r.path === '/Sessions/Playing/Stopped'), { what: 'the stop report' });
    await app.waitFor(() => app.execute(async () => document.querySelector('.jellyfin-embed-host')?.getBoundingClientRect().width > 0),
      { what: 'the Jellyfin tab again', timeoutMs: 20_000 });
    await app.waitFor(async () => {
      const page = await askEmbed(app, '({ hash: location.hash, reloaded: !window.__beforeStop })');
      return page.reloaded && page.hash.includes(EPISODE);
    }, { what: 'the page loaded again on the item', timeoutMs: 20_000 });

    // The server is gone: a cold play of the film still hands over, without chapters or episodes.
    await jellyfin.close();
    serverUp = false;
    const before = (await recorded(app, 'jellyfin:play')).length;
    await evalInEmbed(app, `(() => {
      const player = document.body.appendChild(document.createElement('video'));
      player.src = ApiClient.serverAddress() + '/Videos/${ITEMS.movie}/stream?Static=true&mediaSourceId=${ITEMS.movie}';
      player.play();
    })();`);
    const cold = await app.waitFor(async () => {
      const found = await recorded(app, 'jellyfin:play');
      return found.length > before && found.at(-1).payload;
    }, { what: 'the cold play', timeoutMs: 20_000 });
    assert.equal(new URL(cold.url).pathname, `/Videos/${ITEMS.movie}/stream`);
    assert.deepEqual(cold.chapters, []);
    assert.equal(cold.episodes, null);
  } catch (error) {
    const log = join(app.xdg.XDG_DATA_HOME, 'com.kemra.app', 'logs', 'kemra.log');
    const lines = existsSync(log) ? readFileSync(log, 'utf8').split('\n').filter((l) => l.includes('Jellyfin')) : [];
    throw new Error(`${error.message}\n${lines.join('\n')}`, { cause: error });
  } finally {
    await app.close();
    if (serverUp) await jellyfin.close();
  }
});
