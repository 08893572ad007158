import { describe, expect, it, vi } from 'vitest';
import { fireEvent, render } from '@testing-library/react';
import { useKeyboardShortcuts } from './useKeyboardShortcuts.js';

function Harness({ context }) {
  useKeyboardShortcuts(context);
  return (
    <div>
      <input aria-label="search" />
      <textarea aria-label="notes" />
      <input type="checkbox" aria-label="flag" />
    </div>
  );
}

function setup(overrides = {}) {
  const runs = [];
  const context = { shortcuts: {}, runAction: vi.fn((action) => { runs.push(action); return true; }), ...overrides };
  const view = render(<Harness context={context} />);
  return { runs, context, view };
}

const press = (target, key, code) => {
  const event = new KeyboardEvent('keydown', { key, code, bubbles: true, cancelable: true });
  target.dispatchEvent(event);
  return event;
};

describe('window shortcuts', () => {
  it('ignore presses inside text fields but not on other controls', () => {
    const { runs, view } = setup();
    press(view.getByLabelText('search'), 'g', 'KeyG');
    press(view.getByLabelText('notes'), 'g', 'KeyG');
    press(view.getByLabelText('flag'), 'g', 'KeyG');
    press(document.body, 's', 'KeyS');
    expect(runs).toEqual(['toggleGuide', 'focusSearch']);
  });

  it('suppress the default action except for mute, and keep it when the action declined', () => {
    const { context } = setup();
    expect(press(document.body, 'f', 'KeyF').defaultPrevented).toBe(true);
    expect(press(document.body, 'm', 'KeyM').defaultPrevented).toBe(false);
    context.runAction.mockImplementation((action) => action !== 'toggleJellyfin');
    expect(press(document.body, 'k', 'KeyK').defaultPrevented).toBe(false);
  });

  it('dispatch mouse buttons 3 and 4 by name and swallow their browser navigation', () => {
    const { runs } = setup({ shortcuts: { replayLastStream: 'MouseForward' } });
    fireEvent.mouseDown(document.body, { button: 3 });
    fireEvent.mouseDown(document.body, { button: 4 });
    fireEvent.mouseDown(document.body, { button: 0 });
    const release = new MouseEvent('mouseup', { button: 3, bubbles: true, cancelable: true });
    document.body.dispatchEvent(release);
    expect(runs).toEqual(['mouseBackNavigation', 'replayLastStream']);
    expect(release.defaultPrevented).toBe(true);
  });

  it('read the newest context on every press', () => {
    const { runs, context, view } = setup();
    const next = { ...context, shortcuts: { togglePlay: 'p' } };
    view.rerender(<Harness context={next} />);
    press(document.body, ' ', 'Space');
    press(document.body, 'p', 'KeyP');
    expect(runs).toEqual(['togglePlay']);
  });
});
