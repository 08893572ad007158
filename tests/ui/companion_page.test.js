// The phone's companion page: its own script running in a fresh jsdom window
// per test, against a fake WebSocket and the fake clock.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DEFAULT_PHONE_REMOTE_CONFIG, PHONE_REMOTE_ACTIONS, PHONE_REMOTE_SKINS } from '../../ui/src/settings/phoneRemote.js';

// The page's packages sit with the page, not above this folder.
const { JSDOM } = createRequire(join(import.meta.dirname, '../../ui/package.json'))('jsdom');
const PAGE = readFileSync(join(import.meta.dirname, '../../src/web_server/companion_page.html'), 'utf8');

function openPage({ search = '?token=good', stored = {} } = {}) {
  const sockets = [];
  const vibrations = [];
  class FakeSocket {
    constructor(url) {
      this.url = url;
      this.readyState = 0;
      this.sent = [];
      sockets.push(this);
    }
    send(text) { this.sent.push({ at: Date.now(), ...JSON.parse(text) }); }
    close() { this.readyState = 3; }
    open() { this.readyState = 1; this.onopen?.(); }
    receive(message) { this.onmessage?.({ data: typeof message === 'string' ? message : JSON.stringify(message) }); }
    drop(code) { this.readyState = 3; this.onclose?.({ code }); }
  }
  const dom = new JSDOM(PAGE, {
    url: `http://192.168.1.20:11470/${search}`,
    runScripts: 'dangerously',
    beforeParse(window) {
      window.WebSocket = FakeSocket;
      window.setTimeout = (fn, ms) => setTimeout(fn, ms);
      window.clearTimeout = (id) => clearTimeout(id);
      window.Date = Date;
      window.navigator.vibrate = (ms) => vibrations.push(ms);
      for (const [key, value] of Object.entries(stored)) window.localStorage.setItem(key, value);
    },
  });
  const { window } = dom;
  const doc = window.document;
  const $ = (selector) => doc.querySelector(selector);
  const fire = (target, type) => {
    const el = typeof target === 'string' ? $(target) : target;
    el.dispatchEvent(new window.Event(type, { bubbles: true, cancelable: true }));
  };
  const socket = () => sockets.at(-1);
  const page = {
    window, doc, $, sockets, vibrations, socket,
    press: (target) => fire(target, 'pointerdown'),
    tap: (target) => fire(target, 'click'),
    fire,
    type: (selector, text) => { $(selector).value = text; fire(selector, 'input'); },
    // Opens the socket and forgets what the opening sent.
    connect() {
      socket().open();
      socket().sent.length = 0;
      return socket();
    },
    sent: () => socket().sent.map(({ at, ...message }) => message),
    visible: (selector) => !$(selector).hidden,
    close: () => window.close(),
  };
  return page;
}

const channel = (id, name, extra = {}) => ({ stream_id: id, name, logo: '', current_program: null, next_program: null, ...extra });

let page;
beforeEach(() => { vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] }); });
afterEach(() => {
  page?.close();
  page = null;
  vi.useRealTimers();
});

describe('the d-pad', () => {
  it('repeats a held arrow at a quickening pace and stops when the page is hidden', () => {
    page = openPage();
    const ws = page.connect();
    const t0 = Date.now();
    page.press('[data-key="up"]');
    vi.advanceTimersByTime(1000);
    expect(ws.sent.map(({ at, action, key }) => [at - t0, action, key]))
      .toEqual([0, 350, 555, 745, 920].map((at) => [at, 'nav', 'up']));

    Object.defineProperty(page.doc, 'hidden', { configurable: true, get: () => true });
    page.fire(page.doc, 'visibilitychange');
    vi.advanceTimersByTime(5000);
    expect(ws.sent).toHaveLength(5);
  });

  it.each([
    ['the release', (p) => p.fire('[data-key="down"]', 'pointerup')],
    ['a cancelled pointer', (p) => p.fire('[data-key="down"]', 'pointercancel')],
    ['a lost pointer capture', (p) => p.fire('[data-key="down"]', 'lostpointercapture')],
    ['the pointer leaving the arrow', (p) => p.fire('[data-key="down"]', 'pointerleave')],
    ['the window losing focus', (p) => p.window.dispatchEvent(new p.window.Event('blur'))],
  ])('stops repeating on %s', (_, stop) => {
    page = openPage();
    const ws = page.connect();
    page.press('[data-key="down"]');
    vi.advanceTimersByTime(400);
    stop(page);
    vi.advanceTimersByTime(3000);
    expect(ws.sent.map((m) => m.key)).toEqual(['down', 'down']);
  });
});

describe('the connection', () => {
  it('asks for the state on opening, on the address that carries the token', () => {
    page = openPage({ search: '?token=a%20b%2Bc' });
    expect(page.socket().url).toBe('ws://192.168.1.20:11470/api/remote?token=a%20b%2Bc');
    page.socket().open();
    expect(page.sent()).toEqual([{ action: 'getInitialState' }]);
    expect(page.$('#conn-text').textContent).toBe('Connected');
  });

  it('shows the pairing screen without a token and never opens a socket', () => {
    page = openPage({ search: '' });
    vi.advanceTimersByTime(10_000);
    page.tap('[data-tap="retry"]');
    expect(page.sockets).toHaveLength(0);
    expect(page.visible('#pairing')).toBe(true);
  });

  it('stops at the pairing screen on a refused token until asked to try again', () => {
    page = openPage();
    page.connect();
    page.socket().drop(4001);
    vi.advanceTimersByTime(10_000);
    expect(page.sockets).toHaveLength(1);
    expect(page.visible('#pairing')).toBe(true);

    page.tap('[data-tap="retry"]');
    expect(page.sockets).toHaveLength(2);
    expect(page.visible('#pairing')).toBe(false);
  });

  it('reconnects 1,500 ms after any other close, without growing the wait', () => {
    page = openPage();
    page.connect();
    for (const attempt of [2, 3]) {
      page.socket().drop(1006);
      expect(page.$('#conn-text').textContent).toBe('Reconnecting...');
      vi.advanceTimersByTime(1499);
      expect(page.sockets).toHaveLength(attempt - 1);
      vi.advanceTimersByTime(1);
      expect(page.sockets).toHaveLength(attempt);
    }
    expect(page.visible('#pairing')).toBe(false);
  });

  it('claims nothing about messages dropped while reconnecting', () => {
    page = openPage();
    const ws = page.connect();
    ws.receive({ type: 'guideData', categoryId: '__favorites__', search: '', channels: [channel('7', 'News')] });
    ws.receive({ type: 'multiview', multiview: { layout: 'main', engine: 'hls', slots: [] } });
    ws.drop(1006);

    page.tap('#guide-list [data-id="7"]');
    page.tap('[data-layout="quad"]');
    page.tap('[data-mode="mpv_canvas"]');
    expect(page.visible('#toast')).toBe(false);
    expect(page.$('[data-mode="hls"]').classList.contains('on')).toBe(true);
    expect(page.$('[data-mode="mpv_canvas"]').classList.contains('on')).toBe(false);
  });
});

describe('the guide', () => {
  const recent = { type: 'guideData', categoryId: '__recent__', search: '', channels: [channel('1', 'Recent One')] };

  it.each([
    ['dropped while the search is empty', '', 'Loading channels...'],
    ['drawn while search text is present', 'rec', 'Recent One'],
  ])('another category\'s list is %s', (_, text, shown) => {
    page = openPage();
    const ws = page.connect();
    if (text) {
      page.type('#gsearch', text);
      vi.advanceTimersByTime(200);
      expect(page.sent().at(-1)).toEqual({ action: 'getGuide', categoryId: '__favorites__', search: text });
    }
    ws.receive(recent);
    expect(page.$('#guide-list').textContent).toContain(shown);
  });

  it('shows a name literally in the card and the toast, and plays the exact id', () => {
    const name = 'a\'b"c\\d<e>&';
    const id = 'id\'"\\<x>&amp;';
    page = openPage();
    const ws = page.connect();
    ws.receive({ type: 'guideData', categoryId: '__favorites__', search: '', channels: [channel(id, name)] });
    const card = page.$('#guide-list .card');
    expect(card.querySelector('.c-name').textContent).toBe(name);
    expect(page.$('#guide-list img')).toBeNull();

    page.tap(card);
    expect(page.sent()).toEqual([{ action: 'playChannel', channelId: id, categoryId: '__favorites__' }]);
    expect(page.$('#toast').textContent).toBe(`Tuning to ${name}`);
    vi.advanceTimersByTime(2000);
    expect(page.visible('#toast')).toBe(false);
  });

  it('keeps the opened rows of the tree across reloads', () => {
    const tree = {
      virtuals: [{ id: '__favorites__', name: 'Favorites', icon: '⭐' }, { id: '__recent__', name: 'Recently Viewed', icon: '🕐' }],
      custom_groups: [],
      source_groups: [{ source_id: 's1', source_name: 'Main', type: 'real', count: 3,
        folders: [], categories: [{ id: 'c9', name: 'Sport <HD>', count: 3 }] }],
    };
    page = openPage();
    page.connect().receive({ type: 'categoryTree', categoryTree: tree });
    expect(page.$('#tree').textContent).not.toContain('Sport <HD>');
    page.tap('[data-tap="source"][data-id="s1"]');
    const stored = page.window.localStorage.getItem('phoneRemote_guideTreeState');
    page.close();

    page = openPage({ stored: { phoneRemote_guideTreeState: stored } });
    const ws = page.connect();
    ws.receive({ type: 'categoryTree', categoryTree: tree });
    page.tap('[data-tap="category"][data-id="c9"]');
    expect(page.sent()).toEqual([{ action: 'getGuide', categoryId: 'c9', search: '' }]);
    expect(page.$('#g-title').textContent).toBe('Sport <HD>');
  });
});

describe('multiview and sports', () => {
  const multiview = { layout: 'sbs', engine: 'hls', slots: [{ index: 0, slot_id: 3, channel_name: null, channel_url: null, is_active: false }] };
  const game = {
    id: 'g1', league: { id: 'nba', name: 'NBA' }, status: 'live', status_text: '3rd Qtr',
    away_team: { name: 'Away', full_name: 'Away', score: 80, links: [{ stream_id: 'team-1', channel_name: 'Team "One"', priority: 0 }] },
    home_team: { name: 'Home', full_name: 'Home', score: 78, links: [] },
    available_streams: [],
  };

  it('assigns a team link to the slot being picked instead of playing it', () => {
    page = openPage();
    const ws = page.connect();
    ws.receive({ type: 'multiview', multiview });
    ws.receive({ type: 'sportsData', events: [game] });
    page.tap('[data-tap="slot"]');
    expect(page.visible('#pick-banner')).toBe(true);
    expect(page.$('#pane-guide').classList.contains('active')).toBe(true);

    ws.sent.length = 0;
    page.tap('#sports-list [data-id="team-1"]');
    expect(page.sent()).toEqual([{ action: 'assignMultiview', slotIndex: 3, channelId: 'team-1' }]);
    expect(page.$('#toast').textContent).toBe('Added to Slot 3');
    expect(page.visible('#pick-banner')).toBe(false);
  });

  it.each([
    ['main', 'single'], ['sbs', 'split'], ['pip', 'split'], ['2x2', 'quad'], ['bigbottom', 'triple'],
  ])('marks the desktop layout %s on the %s button', (desktop, phone) => {
    page = openPage();
    page.connect().receive({ type: 'multiview', multiview: { ...multiview, layout: desktop } });
    expect([...page.doc.querySelectorAll('#mv-layouts .on')].map((el) => el.dataset.layout)).toEqual([phone]);
  });
});

describe('the buttons of the layout', () => {
  it('opens the destinations sheet from "open_sections" and sends nothing', () => {
    page = openPage();
    page.connect();
    page.press('#corner-topLeft');
    expect(page.visible('#dest-sheet')).toBe(true);
    expect(page.sent()).toEqual([]);

    page.press('#corner-topRight');
    page.press('#center-top');
    expect(page.sent()).toEqual([{ action: 'toggle_fullscreen' }, { action: 'nav', key: 'back' }]);
  });

  it.each([
    ['a layout merged one level deep over the defaults',
      JSON.stringify({ skin: 'oled', cornerButtons: { topLeft: { enabled: false } }, layout: { showSearch: false } }),
      { skin: 'oled', topLeftShown: false, topRight: 'Screen', searchShown: false }],
    ['a corrupt layout as the defaults', '{not json',
      { skin: 'modern', topLeftShown: true, topRight: 'Screen', searchShown: true }],
  ])('applies %s at load', (_, stored, want) => {
    page = openPage({ stored: { phoneRemote_config: stored } });
    expect(page.doc.body.dataset.skin).toBe(want.skin);
    expect(page.$('#corner-topLeft').classList.contains('invisible')).toBe(!want.topLeftShown);
    expect(page.$('#corner-topRight .lbl').textContent).toBe(want.topRight);
    expect(page.visible('#rsearch-row')).toBe(want.searchShown);
  });

  it('applies a desktop layout whole, without merging, and keeps it', () => {
    page = openPage({ stored: { phoneRemote_config: JSON.stringify({ cornerButtons: { topRight: { enabled: true, action: 'search', customLabel: 'Find' } } }) } });
    expect(page.$('#corner-topRight .lbl').textContent).toBe('Find');
    const config = { skin: 'retro', cornerButtons: { topLeft: { enabled: true, action: 'subtitles', customLabel: '' } }, quickActions: ['search', 'x_unknown'] };
    page.connect().receive({ type: 'remoteConfig', config });

    expect(page.doc.body.dataset.skin).toBe('retro');
    expect(page.$('#corner-topLeft .lbl').textContent).toBe('Subtitles');
    expect(page.$('#corner-topRight').classList.contains('invisible')).toBe(true);
    expect([...page.doc.querySelectorAll('#quick button')].map((b) => b.textContent)).toEqual(['Search', 'x_unknown']);
    expect(JSON.parse(page.window.localStorage.getItem('phoneRemote_config'))).toEqual(config);
  });

  it('sends the whole changed layout when the phone picks a skin', () => {
    page = openPage();
    page.connect();
    page.tap('[data-tap="skin"][data-skin="forest"]');
    const [message] = page.sent();
    expect(message.action).toBe('setRemoteConfig');
    expect(message.config.skin).toBe('forest');
    expect(message.config.cornerButtons).toEqual(DEFAULT_PHONE_REMOTE_CONFIG.cornerButtons);
    expect(page.doc.body.dataset.skin).toBe('forest');
  });
});

describe('the document\'s tables', () => {
  const tablesScript = new JSDOM(PAGE).window.document.getElementById('remote-tables').textContent;
  // eslint-disable-next-line no-new-func
  const tables = new Function(`${tablesScript}\nreturn { DEFAULT_PHONE_REMOTE_CONFIG, ACTION_NAMES, ACTION_ICONS, ALL_SKINS };`)();

  it('match the desktop\'s layout defaults, skins and actions', () => {
    const { defaultTab, ...desktopLayout } = DEFAULT_PHONE_REMOTE_CONFIG.layout;
    expect(defaultTab).toBe('remote');
    expect(tables.DEFAULT_PHONE_REMOTE_CONFIG).toEqual({ ...DEFAULT_PHONE_REMOTE_CONFIG, layout: desktopLayout });
    expect(tables.ALL_SKINS.map((s) => s.id)).toEqual(PHONE_REMOTE_SKINS.map((s) => s.id));
    const actionIds = [...PHONE_REMOTE_ACTIONS.map((a) => a.id), 'toggle_sections'].sort();
    expect(Object.keys(tables.ACTION_NAMES).sort()).toEqual(actionIds);
    expect(Object.keys(tables.ACTION_ICONS).sort()).toEqual(actionIds);
  });
});
