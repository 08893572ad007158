// @vitest-environment node
import { describe, expect, it } from 'vitest';
import {
  DEFAULT_CONTROLLER_CHORDS, DEFAULT_CONTROLLER_MAPPINGS, DEFAULT_PHONE_REMOTE_CONFIG,
} from './defaults.js';
import {
  FOCUS_MOVES, PHONE_REMOTE_ACTION_CATEGORIES, PHONE_REMOTE_ACTIONS, PHONE_REMOTE_SKINS, PHONE_REMOTE_TABS,
  findPhoneRemoteAction, loadPhoneRemoteConfig,
} from './phoneRemote.js';

const ids = (list) => list.map((entry) => entry.id);

describe('the phone remote vocabularies', () => {
  it('hold unique identifiers, and the default layout names only known skins, tabs and actions', () => {
    for (const list of [PHONE_REMOTE_SKINS, PHONE_REMOTE_TABS, PHONE_REMOTE_ACTIONS]) expect(new Set(ids(list)).size).toBe(list.length);
    expect(PHONE_REMOTE_ACTIONS).toHaveLength(27);
    for (const entry of PHONE_REMOTE_ACTIONS) expect(PHONE_REMOTE_ACTION_CATEGORIES).toContain(entry.category);
    expect(ids(PHONE_REMOTE_SKINS)).toContain(DEFAULT_PHONE_REMOTE_CONFIG.skin);
    for (const tab of DEFAULT_PHONE_REMOTE_CONFIG.enabledTabs) expect(ids(PHONE_REMOTE_TABS)).toContain(tab);
    const { cornerButtons, centerButtons } = DEFAULT_PHONE_REMOTE_CONFIG;
    for (const button of [...Object.values(cornerButtons), centerButtons.top, centerButtons.bottom]) {
      expect(findPhoneRemoteAction(button.action)).not.toBeNull();
    }
  });

  it('know every action of the controller defaults; the D-pad and confirm button move the focus', () => {
    for (const value of Object.values(DEFAULT_CONTROLLER_CHORDS)) expect(findPhoneRemoteAction(value)).not.toBeNull();
    for (const value of Object.values(DEFAULT_CONTROLLER_MAPPINGS)) {
      expect(findPhoneRemoteAction(value) !== null || FOCUS_MOVES.includes(value)).toBe(true);
    }
  });

  it('load a stored layout over the default, one level deep', () => {
    const layout = loadPhoneRemoteConfig({ skin: 'retro', cornerButtons: { topLeft: { enabled: false, action: 'back', customLabel: 'B' } } });
    expect(layout.skin).toBe('retro');
    expect(layout.cornerButtons.topLeft.action).toBe('back');
    expect(layout.cornerButtons.topRight).toEqual(DEFAULT_PHONE_REMOTE_CONFIG.cornerButtons.topRight);
    expect(layout.enabledTabs).not.toContain('destinations');
    expect(loadPhoneRemoteConfig('broken')).toEqual(DEFAULT_PHONE_REMOTE_CONFIG);
  });
});
