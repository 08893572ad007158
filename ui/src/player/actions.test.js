// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { actionForKey, keyLabel } from './actions.js';

describe('the shortcut table', () => {
  it.each([
    ['g', 'KeyG', undefined, 'toggleGuide'],
    ['G', 'KeyG', undefined, 'toggleGuide'],
    // another keyboard layout: the letter differs, the physical key is G
    ['п', 'KeyG', undefined, 'toggleGuide'],
    ['1', 'Digit1', undefined, 'layoutMain'],
    ['End', 'Numpad1', undefined, 'layoutMain'],
    ['?', 'Slash', undefined, 'toggleShortcutsOverlay'],
    ['/', 'NumpadDivide', undefined, 'toggleShortcutsOverlay'],
    ['<', 'Comma', undefined, 'toggleSettings'],
    [' ', 'Space', undefined, 'togglePlay'],
    ['Escape', 'Escape', undefined, 'close'],
    ['ArrowDown', 'ArrowDown', undefined, 'channelDown'],
    ['MouseBack', '', undefined, 'mouseBackNavigation'],
    ['MouseForward', '', undefined, null],
    ['F13', 'F13', undefined, null],
    // an override replaces the default key: space no longer plays, P does in either case
    [' ', 'Space', { togglePlay: 'p' }, null],
    ['P', 'KeyP', { togglePlay: 'p' }, 'togglePlay'],
    // an upper-case binding fires on the lower-case key and on its physical key
    ['q', 'KeyQ', { toggleStats: 'Q' }, 'toggleStats'],
    // two actions on one key: the earlier in the order wins
    ['g', 'KeyG', { toggleMute: 'g' }, 'toggleMute'],
    ['c', 'KeyC', { toggleGuide: 'c' }, 'toggleGuide'],
    ['z', 'KeyZ', { toggleLiveTV: 'z' }, 'toggleLiveTV'],
    // P is picture-in-picture, unless the user gave it to another action
    ['p', 'KeyP', undefined, 'togglePip'],
    ['P', 'KeyP', undefined, 'togglePip'],
    ['p', 'KeyP', { toggleMute: 'p' }, 'toggleMute'],
    // an empty override falls back to the default
    ['m', 'KeyM', { toggleMute: '' }, 'toggleMute'],
  ])('%j (%s) with %j -> %s', (key, code, overrides, action) => {
    expect(actionForKey(key, code, overrides)).toBe(action);
  });

  it('shows keys in their display form', () => {
    expect([' ', 'MouseBack', 'MouseForward', 'ArrowUp', 'ArrowLeft', 'Escape', 'Control', 'Meta', 'q', 'F5', ''].map(keyLabel))
      .toEqual(['Space', 'Mouse Back (X1)', 'Mouse Forward (X2)', '↑', '←', 'Esc', 'Ctrl', 'Cmd', 'Q', 'F5', '']);
  });
});
