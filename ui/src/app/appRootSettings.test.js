import { afterEach, describe, expect, it } from 'vitest';
import { APP_ROOT_SETTING_DEFAULTS, useAppRootSettings } from './appRootSettings.js';

const initial = useAppRootSettings.getState();
afterEach(() => useAppRootSettings.setState(initial, true));

describe('the app root settings', () => {
  it('make both stored badge source lists whole when they load', () => {
    const mine = { url: 'https://a.test/r.json', name: 'r.json', isActive: true, payload: { filters: [], groups: [] } };
    const storedDefault = { url: APP_ROOT_SETTING_DEFAULTS.badgeSources[0].url, isDefault: true, isActive: false, payload: {} };
    useAppRootSettings.getState().restore({ badgeSources: [mine, storedDefault], nuvioBadgeSources: 'junk' });
    const { badgeSources, nuvioBadgeSources } = useAppRootSettings.getState();
    expect(badgeSources.map((source) => [source.name, source.isActive])).toEqual([['r.json', true], ['Default', false]]);
    expect(badgeSources[1].payload.filters).toHaveLength(24);
    expect(nuvioBadgeSources.map((source) => source.name)).toEqual(['Default']);
  });
});
