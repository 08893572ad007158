import { afterEach, describe, expect, it } from 'vitest';
import { focusCandidates } from './candidates.js';

// jsdom lays nothing out: every element gets a drawn rectangle, and a list
// scrolls when its content is taller than its box.
const drawn = (el) => {
  el.getBoundingClientRect = () => ({ left: 0, top: 0, width: 50, height: 20, right: 50, bottom: 20, x: 0, y: 0 });
  return el;
};

function build(element, parent = document.body) {
  const [tag, attributes = {}, children = []] = element;
  const el = drawn(document.createElement(tag));
  const { scrolls, ...rest } = attributes;
  for (const [name, value] of Object.entries(rest)) el.setAttribute(name, value);
  if (scrolls) {
    Object.defineProperty(el, 'scrollHeight', { value: 500 });
    Object.defineProperty(el, 'clientHeight', { value: 100 });
  }
  parent.append(el);
  for (const child of children) build(child, el);
  return el;
}

afterEach(() => document.body.replaceChildren());

describe('focus candidates', () => {
  it('leave out what never takes the focus itself, in document order', () => {
    build(['div', {}, [
      ['button', { id: 'plain' }],
      ['button', { id: 'disabled', disabled: '' }],
      ['div', { class: 'title-bar-search-history' }, [['button', { id: 'in-history' }]]],
      ['div', { class: 'title-bar-search-integrated', tabindex: '0', id: 'search-region' }],
      ['input', { class: 'title-bar-search-input', id: 'search-input' }],
      ['button', { class: 'stremio-hero-indicator-dot', id: 'dot' }],
      ['button', { class: 'slg-inline-close-btn', id: 'inline-close' }],
      ['div', { class: 'slg-inline-close-btn', tabindex: '0', id: 'inline-close-div' }],
      ['div', { class: 'playlist-card', tabindex: '0', id: 'card' }, [
        ['span', {}, [['button', { id: 'in-card' }]]],
        ['a', { href: '#x', id: 'link-in-card' }],
      ]],
      ['div', { class: 'local-card' }, [['div', { role: 'button', id: 'role-in-card' }]]],
      ['div', { class: 'virtual-list', tabindex: '0', id: 'virtual' }],
      ['div', { 'data-virtuoso-scroller': '', tabindex: '0', id: 'virtuoso' }],
      ['div', { tabindex: '0', scrolls: true, id: 'scrolling-list' }],
      ['div', { role: 'button', id: 'still-list' }],
      ['button', { scrolls: true, id: 'scrolling-button' }],
      ['div', { class: 'media-card', id: 'media' }],
    ]]);
    expect(focusCandidates().map((el) => el.id)).toEqual([
      'plain', 'inline-close-div', 'card', 'link-in-card', 'still-list', 'scrolling-button', 'media',
    ]);
  });

  it('come from the top dialog only while one is open', () => {
    build(['button', { id: 'page' }]);
    build(['div', { role: 'dialog' }, [['button', { id: 'dialog' }]]]);
    expect(focusCandidates().map((el) => el.id)).toEqual(['dialog']);
  });
});
