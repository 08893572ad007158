import { describe, expect, it } from 'vitest';
import { maximumVolume, stepSeek, stepVolume, wheelBelongsToPage } from './wheel.js';

describe('the wheel over the video', () => {
  it.each([
    [98, -100, 100, 100],
    [50, -100, 100, 55],
    [3, 100, 100, 0],
    [148, -100, 150, 150],
  ])('volume %i with a notch %i and maximum %i gives %i', (volume, deltaY, maximum, expected) => {
    expect(stepVolume(volume, deltaY, maximum)).toBe(expected);
  });

  it('seeks ten seconds per notch within the item, reversed when inverted', () => {
    expect(stepSeek(100, 3600, -1)).toBe(110);
    expect(stepSeek(100, 3600, -1, true)).toBe(90);
    expect(stepSeek(5, 3600, 1)).toBe(0);
    expect(stepSeek(3595, 3600, -1)).toBe(3600);
  });

  it('takes the maximum volume from the subtitle settings', () => {
    expect(maximumVolume({ subtitleSettings: { audioMaxVolume: 130 } })).toBe(130);
    expect(maximumVolume({})).toBe(100);
  });

  it('leaves text fields, dialogs and scrollable lists to the page', () => {
    const add = (parent, tag, attributes = {}) => {
      const element = document.createElement(tag);
      for (const [name, value] of Object.entries(attributes)) element.setAttribute(name, value);
      parent.append(element);
      return element;
    };
    document.body.replaceChildren();
    add(add(document.body, 'div'), 'span', { id: 'plain' });
    add(document.body, 'input', { id: 'field' });
    add(add(document.body, 'div', { class: 'modal' }), 'span', { id: 'in-modal' });
    add(add(document.body, 'div', { id: 'list', style: 'overflow-y: auto' }), 'span', { id: 'row' });
    add(add(document.body, 'div', { style: 'overflow-y: auto' }), 'span', { id: 'short-row' });
    const list = document.getElementById('list');
    Object.defineProperty(list, 'scrollHeight', { value: 800 });
    Object.defineProperty(list, 'clientHeight', { value: 200 });
    const byId = (id) => document.getElementById(id);
    expect(['plain', 'field', 'in-modal', 'row', 'short-row'].map((id) => wheelBelongsToPage(byId(id))))
      .toEqual([false, true, true, true, false]);
  });
});
