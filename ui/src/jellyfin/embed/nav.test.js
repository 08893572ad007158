import { afterEach, describe, expect, it, vi } from 'vitest';
import { createNavigation, findBest, getCandidates } from './nav.js';

const box = (left, top, width = 100, height = 100) => ({ left, top, width, height, right: left + width, bottom: top + height });

describe('findBest', () => {
  const pick = (boxes, direction, current = 'current') => {
    const boxOf = (name) => boxes[name];
    return findBest(current, Object.keys(boxes), direction, { boxOf });
  };

  it('weighs the offset across the direction 2.5 times: 180 on the row beats 100 right and 40 lower', () => {
    expect(pick({ current: box(0, 0), lower: box(100, 40), row: box(180, 0) }, 'right')).toBe('row');
  });

  it.each([
    ['exactly 4 px right does not count', 'right', { current: box(0, 0), edge: box(4, 0) }, null],
    ['4.5 px right counts', 'right', { current: box(0, 0), past: box(4.5, 0) }, 'past'],
    ['left', 'left', { current: box(100, 0), a: box(0, 0) }, 'a'],
    ['down takes the lower one', 'down', { current: box(0, 0), a: box(0, 200), b: box(0, -200) }, 'a'],
    ['up takes the upper one', 'up', { current: box(0, 0), a: box(0, 200), b: box(0, -200) }, 'b'],
    ['nothing above: no result', 'up', { current: box(0, 0), a: box(0, 200) }, null],
  ])('%s', (_name, direction, boxes, expected) => {
    expect(pick(boxes, direction)).toBe(expected);
  });

  it('ties go to the earlier candidate; without a current the top-left one wins', () => {
    expect(pick({ current: box(100, 100), a: box(200, 0), b: box(200, 200) }, 'right')).toBe('a');
    expect(pick({ low: box(0, 50), right: box(50, 0), left: box(0, 0) }, 'down', null)).toBe('left');
  });
});

function layout(html, boxes) {
  document.body.innerHTML = html;
  vi.spyOn(Element.prototype, 'getBoundingClientRect').mockImplementation(function rect() {
    return boxes[this.id] ?? box(0, 0, 0, 0);
  });
}

const installed = [];
function page() {
  const postMessage = vi.fn(() => Promise.resolve(null));
  window.webkit = { messageHandlers: { kemra: { postMessage } } };
  window.scrollBy = vi.fn();
  const signals = () => postMessage.mock.calls.map(([text]) => JSON.parse(text)).filter((m) => m.cmd === 'jellyfin_embed_focus_signal').map((m) => m.args);
  const nav = createNavigation(window);
  const install = nav.install;
  nav.install = () => installed.push(install());
  return { nav, signals };
}

describe('navigation in the page', () => {
  afterEach(() => {
    installed.splice(0).forEach((stop) => stop());
    vi.restoreAllMocks();
    delete window.webkit;
    document.body.innerHTML = '';
    document.getElementById('kemra-spatial-styles')?.remove();
  });

  const CARDS = `<div class="card" id="c1"><button id="b1">Play</button><a href="#x" id="l1">More</a></div>
    <div class="card" id="c2"><button id="b2">Play</button></div><input id="search" type="search">`;
  const BOXES = { c1: box(0, 100), b1: box(10, 110, 20, 20), l1: box(40, 110, 20, 20), c2: box(200, 100), b2: box(210, 110, 20, 20), search: box(300, 0, 100, 30) };

  it('a card is one stop however many buttons it holds', () => {
    layout(CARDS, BOXES);
    expect(getCandidates(window).map((el) => el.id)).toEqual(['c1', 'c2', 'search']);
  });

  it('enter focuses the first in document order, down the top-left, and the ring follows', () => {
    layout(CARDS, BOXES);
    const { nav } = page();
    nav.nav('enter');
    expect(nav.focused.id).toBe('c1');
    expect(document.getElementById('c1').classList.contains('kemra-tv-focus')).toBe(true);
    expect(document.getElementById('kemra-spatial-styles')).not.toBeNull();
    nav.nav('right');
    expect(nav.focused.id).toBe('c2');
    expect(document.getElementById('c1').classList.contains('kemra-tv-focus')).toBe(false);
  });

  it('up past the top hands the focus back; down past the bottom scrolls and keeps it', () => {
    layout(CARDS, BOXES);
    const { nav, signals } = page();
    nav.nav('enter');
    nav.nav('down');
    expect(window.scrollBy).toHaveBeenCalledWith({ top: 200, behavior: 'smooth' });
    expect(nav.focused.id).toBe('c1');
    nav.nav('up');
    nav.nav('up');
    expect(signals()).toEqual([{ kind: 'blur', direction: 'up' }]);
    expect(nav.focused).toBeNull();
  });

  it('up on a page without candidates sends blur up', () => {
    layout('<p>nothing</p>', {});
    const { nav, signals } = page();
    nav.nav('up');
    expect(signals()).toEqual([{ kind: 'blur', direction: 'up' }]);
  });

  it('select clicks a card\'s first button; on a search box it clicks and sends Enter down and up', () => {
    layout(CARDS, BOXES);
    const { nav } = page();
    nav.install();
    const clicked = vi.fn();
    document.getElementById('b1').addEventListener('click', clicked);
    nav.nav('enter');
    nav.nav('select');
    expect(clicked).toHaveBeenCalledTimes(1);
    const keys = [];
    const search = document.getElementById('search');
    search.addEventListener('keydown', (e) => keys.push(['down', e.key, e.keyCode]));
    search.addEventListener('keyup', (e) => keys.push(['up', e.key, e.keyCode]));
    search.focus();
    nav.nav('select');
    expect(keys).toEqual([['down', 'Enter', 13], ['up', 'Enter', 13]]);
  });

  it.each([
    ['an open dialog closes by its close button', '<div class="dialogContainer"><button class="button-close" id="x">x</button></div>', 'x'],
    ['a header back button is pressed', '<button class="headerBackButton" id="back">back</button>', 'back'],
  ])('back: %s', (_name, html, id) => {
    layout(html, { x: box(0, 0, 10, 10), back: box(0, 0, 10, 10) });
    const { nav, signals } = page();
    const clicked = vi.fn();
    document.getElementById(id).addEventListener('click', clicked);
    nav.nav('back');
    expect(clicked).toHaveBeenCalledTimes(1);
    expect(signals()).toEqual([]);
  });

  it('back on the home screen hands the focus back; a pointer press signals focus', () => {
    layout('<p>home</p>', {});
    const { nav, signals } = page();
    nav.install();
    nav.nav('back');
    document.body.dispatchEvent(new Event('pointerdown', { bubbles: true }));
    document.body.dispatchEvent(new Event('pointerdown', { bubbles: true }));
    expect(signals()).toEqual([{ kind: 'blur', direction: 'back' }, { kind: 'focus', direction: null }, { kind: 'focus', direction: null }]);
  });
});
