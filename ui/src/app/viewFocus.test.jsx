import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useViewFocus } from './viewFocus.js';

function Harness({ view, place, oldViewHidden = false }) {
  useViewFocus(view, place);
  return (
    <div>
      <header className="title-bar">
        <button type="button">Series</button>
        <input type="text" aria-label="search" />
      </header>
      <section className="view-transition-container" inert={oldViewHidden}>
        <button type="button">old card</button>
      </section>
      <section className="view-transition-container">
        <button type="button">row</button>
      </section>
      <div role="dialog" aria-label="Settings">
        <button type="button">dialog button</button>
      </div>
      <div className="toast-container">
        <button type="button">notice close</button>
      </div>
    </div>
  );
}

afterEach(cleanup);

describe('the focus on a view change', () => {
  it.each([
    ['a title-bar button after a key press', 'Series', 'key', 'guide', { kept: false, placed: ['guide'] }],
    ['a title-bar button after a pointer press', 'Series', 'pointer', 'guide', { kept: false, placed: [] }],
    ['a title-bar button after a key the controller took', 'Series', 'claimed', 'guide', { kept: false, placed: [] }],
    ['a title-bar button after a controller move', 'Series', 'controller', 'guide', { kept: false, placed: [] }],
    ['a title-bar button when the view closes', 'Series', 'key', 'none', { kept: false, placed: [] }],
    ['the title-bar search field being typed in', 'search', 'key', 'guide', { kept: true, placed: [] }],
    ['an item of the view that stays in front', 'row', 'key', 'guide', { kept: true, placed: [] }],
    ['an item of the view that went away', 'old card', 'key', 'movies', { kept: false, placed: ['movies'] }],
    ['a notice\'s button', 'notice close', 'key', 'guide', { kept: false, placed: ['guide'] }],
    ['a dialog\'s button', 'dialog button', 'key', 'guide', { kept: true, placed: [] }],
  ])('%s', (_, holder, input, next, { kept, placed }) => {
    const place = vi.fn();
    const view = render(<Harness view="series" place={place} />);
    const held = screen.getByRole(holder === 'search' ? 'textbox' : 'button', holder === 'search' ? {} : { name: holder });
    act(() => held.focus());
    // The keyboard-as-controller takes its keys on the window before anything else sees them.
    const claim = (event) => event.stopImmediatePropagation();
    if (input === 'claimed') window.addEventListener('keydown', claim, true);
    if (input === 'pointer') fireEvent.pointerDown(held);
    else fireEvent.keyDown(held, { key: 'g' });
    window.removeEventListener('keydown', claim, true);
    if (input === 'controller') window.dispatchEvent(new Event('kemra:spatial-activity'));
    view.rerender(<Harness view={next} place={place} oldViewHidden={holder === 'old card'} />);
    expect(document.activeElement === held).toBe(kept);
    expect(place.mock.calls.map(([name]) => name)).toEqual(placed);
  });

  it('leaves the focus alone while the view stays the same', () => {
    const place = vi.fn();
    const view = render(<Harness view="guide" place={place} />);
    const button = screen.getByRole('button', { name: 'Series' });
    act(() => button.focus());
    fireEvent.keyDown(button, { key: 'Tab' });
    view.rerender(<Harness view="guide" place={place} />);
    expect(document.activeElement).toBe(button);
    expect(place).not.toHaveBeenCalled();
  });
});
