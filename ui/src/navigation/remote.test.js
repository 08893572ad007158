import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CONTROLLER_ACTIONS, dispatchControllerAction } from './spatial.js';
import { getRemoteTextField, registerRemoteTextField, requestRemoteText, routeRemoteCommand } from './remote.js';
import { lastNavFromPhone, resetNavState } from './state.js';
import { setInvokeImplementation } from '../shell/core.js';

const WATCHED = ['kemra:navigate-view', 'kemra:remote-search-query', 'kemra:remote-text-input', 'kemra:gamepad-play-pause',
  'kemra:gamepad-seek', 'kemra:gamepad-channel-step', 'kemra:gamepad-volume-step', 'kemra:gamepad-toggle-transparent-guide',
  'kemra:gamepad-epg-shift'];

let seen;
const record = (event) => seen.push([event.type, event.detail ?? null]);

beforeEach(() => {
  seen = [];
  resetNavState();
  delete window.__kemraLastNavSource;
  WATCHED.forEach((name) => window.addEventListener(name, record));
});
afterEach(() => {
  WATCHED.forEach((name) => window.removeEventListener(name, record));
  setInvokeImplementation(null);
});

describe('phone messages', () => {
  it.each([
    { message: { action: 'nav', key: 'back' }, events: [['kemra:navigate-view', { view: 'back' }]], source: 'remote' },
    { message: { action: 'openView', view: 'movies' }, events: [['kemra:navigate-view', { view: 'movies' }]], source: 'remote' },
    {
      message: { action: 'searchQuery', query: 'news', commit: 'yes' },
      events: [['kemra:remote-search-query', { query: 'news', commit: false }]],
      source: 'remote',
    },
    {
      message: { action: 'searchQuery', query: 42, commit: true },
      events: [['kemra:remote-search-query', { query: '', commit: true }]],
      source: 'remote',
    },
    {
      message: { action: 'textInput', fieldId: 'f1', text: 'abc', commit: true },
      events: [['kemra:remote-text-input', { fieldId: 'f1', text: 'abc', commit: true, cancel: false }]],
      source: 'remote',
    },
    // Without its key or view a navigation message goes to the controller actions, which know no "nav".
    { message: { action: 'nav' }, events: [], source: 'controller' },
    { message: { action: 'openView' }, events: [], source: 'controller' },
    { message: { action: 'play_pause' }, events: [['kemra:gamepad-play-pause', null]], source: 'controller' },
    { message: { key: 'up' }, events: [], source: undefined },
    { message: null, events: [], source: undefined },
  ])('$message.action $message.key $message.view', ({ message, events, source }) => {
    routeRemoteCommand(message);
    expect(seen).toEqual(events);
    expect(window.__kemraLastNavSource).toBe(source);
  });

  it('leaves the phone as the last source only for navigation messages', () => {
    routeRemoteCommand({ action: 'nav', key: 'back' });
    expect(lastNavFromPhone()).toBe(true);
    routeRemoteCommand({ action: 'volume_up' });
    expect(lastNavFromPhone()).toBe(false);
  });
});

describe('controller actions', () => {
  it.each([
    ['seek_backward_30', ['kemra:gamepad-seek', { delta: -30 }]],
    ['prev_channel', ['kemra:gamepad-channel-step', { step: -1 }]],
    ['volume_down', ['kemra:gamepad-volume-step', { delta: -5 }]],
    ['epg_shift_forward', ['kemra:gamepad-epg-shift', { delta: 1 }]],
    ['toggle_guide', ['kemra:navigate-view', { view: 'livetv' }]],
    ['open_settings', ['kemra:navigate-view', { view: 'settings' }]],
    ['open_sections', ['kemra:gamepad-toggle-transparent-guide', null]],
  ])('%s raises its event', (action, event) => {
    dispatchControllerAction(action);
    expect(seen).toEqual([event]);
  });

  it('does nothing for names outside the table, an unmapped button or an inherited name', () => {
    for (const name of ['dpad_up', 'toString', 'constructor', '']) dispatchControllerAction(name);
    expect(seen).toEqual([]);
    expect(Object.keys(CONTROLLER_ACTIONS)).not.toContain('dpad_up');
  });
});

describe('remote text fields', () => {
  it('removes only the record it registered', () => {
    const first = { id: 'search', label: 'Search', getValue: () => 'a', setValue: vi.fn(), commit: vi.fn() };
    const removeFirst = registerRemoteTextField(first);
    const second = { ...first, label: 'Other' };
    registerRemoteTextField(second);
    removeFirst();
    expect(getRemoteTextField('search')).toBe(second);
  });

  it('asks the phone for the text only when the phone drove the last move', async () => {
    const calls = [];
    setInvokeImplementation(async (cmd, args) => { calls.push([cmd, args]); return null; });
    registerRemoteTextField({ id: 'f1', label: '', getValue: () => 'star', setValue() {}, commit() {} });
    dispatchControllerAction('noop');
    expect(requestRemoteText('f1')).toBe(false);
    routeRemoteCommand({ action: 'nav', key: 'back' });
    expect(requestRemoteText('f1')).toBe(true);
    expect(calls).toEqual([['remote_ws_broadcast', {
      payload: JSON.stringify({ type: 'requestText', fieldId: 'f1', value: 'star', label: 'Search' }),
    }]]);
  });
});
