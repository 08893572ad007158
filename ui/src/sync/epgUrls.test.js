// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { buildEpgUrlCandidates, serverInfoEpgUrl } from './epgUrls.js';

describe('guide URL candidates', () => {
  it.each([
    ['https with port 80: its http form first', 'https://g.test:80/guide.xml',
      ['http://g.test:80/guide.xml', 'https://g.test:80/guide.xml', 'http://g.test/guide.xml']],
    ['http with port 8080', 'http://g.test:8080/guide.xml',
      ['http://g.test:8080/guide.xml', 'https://g.test:8080/guide.xml', 'http://g.test/guide.xml', 'https://g.test/guide.xml']],
    ['a URL given twice in a row, tried once', ' http://g.test/e.xmlhttp://g.test/e.xml ',
      ['http://g.test/e.xml', 'https://g.test/e.xml']],
    ['an address that is no URL: the scheme swapped', 'http://', ['http://', 'https://']],
  ])('%s', (_name, url, expected) => {
    expect(buildEpgUrlCandidates(url)).toEqual(expected);
  });

  it('ends with the account guide, credentials percent-encoded', () => {
    expect(buildEpgUrlCandidates('http://g.test/x', 'http://tv.test//', 'me', 'p&w#1').slice(2)).toEqual([
      'http://tv.test/xmltv.php?username=me&password=p%26w%231',
      'https://tv.test/xmltv.php?username=me&password=p%26w%231',
    ]);
  });
});

describe('the guide URL of the server information', () => {
  it.each([
    [{ url: '127.0.0.1', port: '80', server_protocol: 'http' }, 'http://127.0.0.1/xmltv.php?username=u&password=a%26b%23c'],
    [{ url: 'tv.test', port: '8080', server_protocol: 'https' }, 'https://tv.test:8080/xmltv.php?username=u&password=a%26b%23c'],
    [{ url: 'https://tv.test', port: '80' }, 'http://tv.test/xmltv.php?username=u&password=a%26b%23c'],
    [{ url: 'http://tv.test', port: '443' }, 'https://tv.test/xmltv.php?username=u&password=a%26b%23c'],
    // An address that carries its port keeps it once, whatever the port field says.
    [{ url: 'tv.test:8080', port: '8080' }, 'http://tv.test:8080/xmltv.php?username=u&password=a%26b%23c'],
    [{ url: 'https://tv.test:8443/', port: '80' }, 'https://tv.test:8443/xmltv.php?username=u&password=a%26b%23c'],
    [{ url: 'http://[::1]', port: '8080' }, 'http://[::1]:8080/xmltv.php?username=u&password=a%26b%23c'],
    [{ url: 'http://[::1]:8080', port: '8080' }, 'http://[::1]:8080/xmltv.php?username=u&password=a%26b%23c'],
  ])('%j', (info, expected) => {
    expect(serverInfoEpgUrl(info, 'u', 'a&b#c')).toBe(expected);
  });
});
