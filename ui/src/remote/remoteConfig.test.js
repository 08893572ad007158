// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { DEFAULT_PHONE_REMOTE_CONFIG, mergePhoneRemoteConfig } from '../settings/phoneRemote.js';
import { normalizeRemoteConfig } from './remoteConfig.js';

const actions = (n) => Array.from({ length: n }, (_, i) => `a${i}`);

describe('a phone layout from a paired phone', () => {
  it.each([
    ['a prototype key stays out', JSON.parse('{"__proto__": {"polluted": true}, "skin": "oled"}'), { skin: 'oled' }],
    ['a constructor key stays out', { constructor: { prototype: { x: 1 } }, skin: 'retro' }, { skin: 'retro' }],
    ['an unknown skin is dropped, the rest kept', { skin: 'x', layout: { showSearch: false } }, { layout: { showSearch: false } }],
    ['a 10 kB label drops that label only', { cornerButtons: { topLeft: { action: 'back', customLabel: 'x'.repeat(10_000) } } },
      { cornerButtons: { topLeft: { action: 'back' } } }],
    ['repeated quick actions count once', { quickActions: ['back', 'back', 'play_pause', 'my_own_thing'] },
      { quickActions: ['back', 'play_pause', 'my_own_thing'] }],
    ['27 quick actions are kept', { quickActions: actions(27) }, { quickActions: actions(27) }],
    ['500 quick actions are dropped', { quickActions: actions(500) }, {}],
    ['an action outside the plain shape is dropped', { centerButtons: { top: { action: '<img onerror>', enabled: true } } },
      { centerButtons: { top: { enabled: true } } }],
    ['sizes come from their lists', { centerButtons: { size: 'expanded' }, layout: { buttonSize: 'expanded' } },
      { centerButtons: { size: 'expanded' } }],
    ['booleans stay booleans', { layout: { showNowPlaying: 'yes', showQuickActions: false } }, { layout: { showQuickActions: false } }],
    ['tabs come from their table', { enabledTabs: ['remote', 'evil'], layout: { defaultTab: 'guide' } }, { layout: { defaultTab: 'guide' } }],
    ['unknown keys are left out', { skin: 'oled', extra: 'x', cornerButtons: { middle: { action: 'back' } } }, { skin: 'oled' }],
  ])('%s', (_, config, expected) => {
    const result = normalizeRemoteConfig(config);
    expect(result).toEqual(expected);
    expect(Object.getPrototypeOf(result)).toBe(Object.prototype);
  });

  it.each([['text', 'oled'], ['a number', 3], ['null', null], ['a list', ['skin']]])('answers null for %s', (_, config) => {
    expect(normalizeRemoteConfig(config)).toBeNull();
  });

  it('merges into the stored layout without touching any prototype', () => {
    const hostile = JSON.parse('{"__proto__": {"polluted": true}, "cornerButtons": {"__proto__": {"polluted": true}, "topRight": {"action": "search"}}}');
    const merged = mergePhoneRemoteConfig(DEFAULT_PHONE_REMOTE_CONFIG, normalizeRemoteConfig(hostile));
    expect({}.polluted).toBeUndefined();
    expect(merged.cornerButtons.topRight).toEqual({ action: 'search' });
    expect(merged.cornerButtons.topLeft).toEqual(DEFAULT_PHONE_REMOTE_CONFIG.cornerButtons.topLeft);
  });
});
