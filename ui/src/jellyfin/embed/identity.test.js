import { describe, expect, it } from 'vitest';
import { kemraRewriteAuthHeader, rewriteHeaders } from './identity.js';

const identity = { appVersion: '2.5.6', deviceName: 'den-pc' };
const WEB = 'MediaBrowser Client="Jellyfin Web", Device="Firefox", DeviceId="abc", Version="10.9.0", Token="tok"';

describe('kemraRewriteAuthHeader', () => {
  it.each([
    ['a bearer value passes unchanged', 'Bearer xyz', identity, 'Bearer xyz'],
    ['an empty value passes', '', identity, ''],
    ['nothing to write leaves the value', WEB, { appVersion: '', deviceName: '' }, WEB],
    ['client, device and version are replaced; id and token kept', WEB, identity,
      'MediaBrowser Client="Kemra", Device="den-pc", DeviceId="abc", Version="2.5.6", Token="tok"'],
    ['no Device part: only client and version change, nothing is added',
      'MediaBrowser Client="Jellyfin Web", DeviceId="abc", Version="10.9.0"', identity,
      'MediaBrowser Client="Kemra", DeviceId="abc", Version="2.5.6"'],
    ['a quote in the device name cannot end the value early', WEB, { appVersion: '2.5.6', deviceName: 'my "big" pc' },
      'MediaBrowser Client="Kemra", Device="my \'big\' pc", DeviceId="abc", Version="2.5.6", Token="tok"'],
    ['names match in any case, DeviceId is no Device part', 'mediabrowser deviceid="x", device="y"', identity,
      'mediabrowser deviceid="x", device="den-pc"'],
  ])('%s', (_name, value, who, expected) => {
    expect(kemraRewriteAuthHeader(value, who)).toBe(expected);
  });

  it('rewrites headers given as Headers, pairs and a plain object', () => {
    const headers = new Headers({ 'X-Emby-Authorization': WEB, Accept: 'json' });
    const pairs = [['authorization', WEB], ['Accept', 'json']];
    const plain = { Authorization: WEB, 'x-other': WEB };
    for (const form of [headers, pairs, plain]) rewriteHeaders(form, identity);
    expect(headers.get('X-Emby-Authorization')).toContain('Client="Kemra"');
    expect(pairs[0][1]).toContain('Device="den-pc"');
    expect(pairs[1][1]).toBe('json');
    expect(plain.Authorization).toContain('Version="2.5.6"');
    expect(plain['x-other']).toBe(WEB);
  });
});
