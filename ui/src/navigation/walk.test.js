import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  focusElement, navState, resetNavState, restoreFocusSoon, spatialNavigate,
} from './index.js';

// jsdom draws nothing: each element gets the rectangle a layout would give it.
const rect = (left, top, width, height) => ({ left, top, width, height, right: left + width, bottom: top + height, x: left, y: top });
const place = (el, r) => {
  el.getBoundingClientRect = () => r;
  return el;
};

function grid({ count, rendered = count, dialog = false }) {
  const layer = place(document.createElement('div'), rect(0, 0, 1000, 800));
  layer.className = dialog ? 'e2e-layer' : 'vod-browse';
  if (dialog) layer.setAttribute('role', 'dialog');
  const scroller = place(document.createElement('div'), rect(0, 60, 1000, 740));
  scroller.className = 'vod-browse__grid-scroll';
  const card = (i) => {
    const el = place(document.createElement('div'), rect((i % 5) * 200, 60 + Math.floor(i / 5) * 150, 180, 130));
    el.className = 'media-card';
    el.dataset.index = String(i);
    el.dataset.id = `card-${i}`;
    return el;
  };
  for (let i = 0; i < rendered; i += 1) scroller.append(card(i));
  layer.append(scroller);
  document.body.append(layer);
  return { layer, scroller, card };
}

const focusedIndex = () => document.querySelector('.tv-focused')?.dataset.index ?? null;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame', 'cancelAnimationFrame', 'performance'] });
  resetNavState();
});
afterEach(() => {
  document.body.replaceChildren();
  document.body.className = '';
  vi.useRealTimers();
});

describe('the focus walk', () => {
  it('finds an item again by a key that needs quoting', () => {
    const { scroller } = grid({ count: 2 });
    const odd = scroller.querySelector('[data-index="1"]');
    odd.dataset.id = 'a"b\\c';
    focusElement(odd);
    odd.remove();
    const back = place(document.createElement('div'), rect(200, 60, 180, 130));
    back.className = 'media-card';
    back.dataset.id = 'a"b\\c';
    scroller.append(back);
    restoreFocusSoon();
    expect(document.querySelector('.tv-focused')).toBe(back);
  });

  it('steps a whole row down in a grid of five', () => {
    grid({ count: 15 });
    focusElement(document.querySelector('[data-index="3"]'));
    expect(spatialNavigate('down')).toBe(true);
    expect(focusedIndex()).toBe('8');
    expect(document.body.classList.contains('tv-nav-active')).toBe(true);
  });

  it('passes over an item hidden by its styles to the next best one', () => {
    const { scroller } = grid({ count: 0 });
    const buttons = [[100, 100], [0, 250], [100, 250], [200, 250], [100, 400]].map(([left, top], i) => {
      const el = place(document.createElement('button'), rect(left, top, 100, 40));
      el.dataset.key = `button-${i}`;
      scroller.append(el);
      return el;
    });
    buttons[2].style.visibility = 'hidden';
    focusElement(buttons[0]);
    expect(spatialNavigate('down')).toBe(true);
    expect(document.querySelector('.tv-focused')).toBe(buttons[4]);
  });

  it.each([
    { name: 'below the scroller', top: 700, want: 700 + 40 - 600 + 12 },
    { name: 'above the scroller', top: 120, want: -(200 - 120 + 12) },
    { name: 'inside the scroller', top: 300, want: 0 },
  ])('scrolls a focused item $name just into view, and saves that position', ({ top, want }) => {
    const layer = place(document.createElement('div'), rect(0, 0, 1000, 800));
    layer.className = 'vod-browse';
    const scroller = place(document.createElement('div'), rect(0, 200, 1000, 400));
    scroller.className = 'vod-browse__grid-scroll';
    scroller.style.overflowY = 'auto';
    let scrollTop = 0;
    Object.defineProperties(scroller, {
      scrollHeight: { value: 2000 },
      clientHeight: { value: 400 },
      scrollTop: { get: () => scrollTop, set: (value) => { scrollTop = value; } },
    });
    const button = place(document.createElement('button'), rect(10, top, 100, 40));
    button.dataset.key = 'target';
    scroller.append(button);
    layer.append(scroller);
    document.body.append(layer);
    focusElement(button);
    expect(scrollTop).toBe(want);
    expect(scroller.style.scrollBehavior).toBe('');
    expect(navState.savedFocus.get('movies')).toEqual({ key: 'target', scrollTop: want });
  });

  it('asks a virtual grid for an item it has not drawn, ignores moves meanwhile, and focuses it once drawn', () => {
    const { scroller, card } = grid({ count: 15, rendered: 5 });
    const asked = [];
    window.addEventListener('kemra:spatial-scroll-to-index', (event) => asked.push(event.detail), { once: true });
    focusElement(document.querySelector('[data-index="3"]'));
    expect(spatialNavigate('down')).toBe(true);
    expect(asked).toEqual([{ surface: 'vod-grid', index: 8 }]);
    expect(spatialNavigate('left')).toBe(true);
    vi.advanceTimersToNextFrame();
    expect(focusedIndex()).toBe('3');
    for (let i = 5; i < 15; i += 1) scroller.append(card(i));
    vi.advanceTimersToNextFrame();
    expect(focusedIndex()).toBe('8');
  });

  it('goes back from a field, then closes the dialog, then asks the app root', () => {
    const { layer } = grid({ count: 5, dialog: true });
    const input = place(document.createElement('input'), rect(10, 10, 200, 30));
    const close = place(document.createElement('button'), rect(900, 10, 40, 30));
    close.className = 'modal-close';
    close.addEventListener('click', () => layer.remove());
    layer.prepend(input, close);
    const views = [];
    const onView = (event) => views.push(event.detail.view);
    window.addEventListener('kemra:navigate-view', onView);
    input.focus();
    spatialNavigate('back');
    expect([document.activeElement, layer.isConnected]).toEqual([document.body, true]);
    spatialNavigate('back');
    expect(layer.isConnected).toBe(false);
    spatialNavigate('back');
    window.removeEventListener('kemra:navigate-view', onView);
    expect(views).toEqual(['back']);
  });

  it('returns to the saved card after a view switch once its list draws it again', () => {
    const before = grid({ count: 15 });
    focusElement(before.scroller.querySelector('[data-index="12"]'));
    before.layer.remove();
    const again = grid({ count: 15, rendered: 5 });
    restoreFocusSoon();
    vi.advanceTimersByTime(3 * 70);
    expect(focusedIndex()).toBeNull();
    for (let i = 5; i < 15; i += 1) again.scroller.append(again.card(i));
    vi.advanceTimersByTime(70);
    expect(focusedIndex()).toBe('12');
  });
});
