// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { isLocalHostUrl } from './localHost.js';
import { splitPastedXtreamUrl } from './pastedAccount.js';
import { parseBulkStalker } from './bulkStalker.js';
import { emptyForm, formFromSource, recordFromForm, swapWithBackup, validateForm, providerEpgUrl } from './sourceForm.js';

const form = (fields) => ({ ...emptyForm(), ...fields });

describe('the local-network check', () => {
  it.each([
    ['http://localhost:8080/', true],
    ['http://LOCALHOST./get.php', true],
    ['http://127.0.0.1/', true],
    ['http://127.1/', true],
    ['http://2130706433/', true],
    ['http://0x7f000001/', true],
    ['http://0.0.0.0:80/', true],
    ['http://10.2.3.4/', true],
    ['http://172.16.0.1/', true],
    ['http://172.31.255.1/', true],
    ['http://172.32.0.1/', false],
    ['http://192.168.1.10/', true],
    ['http://169.254.169.254/latest', true],
    ['http://[::1]:8080/', true],
    ['http://[::]/', true],
    ['http://[fd12:3456::1]/', true],
    ['http://[fe80::1]/', true],
    ['http://[::ffff:127.0.0.1]/', true],
    ['http://[2001:db8::1]/', false],
    ['http://nas.local/', true],
    ['http://host.lan/', true],
    ['192.168.1.10:8080', true],
    ['http://provider.example.com/', false],
    ['http://8.8.8.8/', false],
    ['not a url at all', false],
    ['', false],
  ])('%s is local: %s', (url, local) => {
    expect(isLocalHostUrl(url)).toBe(local);
  });
});

describe('pasting an account link into the Xtream host field', () => {
  it.each([
    ['http://tv.example.com:8080/get.php?username=anna&password=s3cret&type=m3u_plus', { url: 'http://tv.example.com:8080/', username: 'anna', password: 's3cret' }],
    ['https://tv.example.com/player_api.php?username=a%40b&password=p', { url: 'https://tv.example.com/', username: 'a@b', password: 'p' }],
    ['http://tv.example.com/get.php?username=anna', null],
    ['http://tv.example.com/?username=anna&password=p', null],
    ['http://tv.example.com:8080', null],
  ])('%s', (text, expected) => {
    expect(splitPastedXtreamUrl(text)).toEqual(expected);
  });
});

describe('the bulk portal text', () => {
  it('gives a portal per URL with its MACs, named by a name line or its host', () => {
    let n = 0;
    const text = [
      'http://portal-one.example.com:8080/c/',
      '00:1a:79:aa:bb:cc',
      '00-1A-79-DD-EE-FF',
      '# Second portal',
      'portal-two.example.net/stalker_portal/c/',
      '001a79112233',
      'not a mac or url',
    ].join('\n');
    expect(parseBulkStalker(text, () => `id${++n}`)).toEqual([
      { id: 'id1', name: 'portal-one.example.com', url: 'http://portal-one.example.com:8080/c/', mac: '00:1A:79:AA:BB:CC', backupMacs: ['00:1A:79:DD:EE:FF'] },
      { id: 'id2', name: 'Second portal', url: 'http://portal-two.example.net/stalker_portal/c/', mac: '00:1A:79:11:22:33', backupMacs: [] },
    ]);
  });

  it('drops a portal without a MAC and reads the dotted MAC form', () => {
    const text = 'http://a.example.com/c/\nhttp://b.example.com/c/\n// Named B\n001a.79aa.bbcc';
    const entries = parseBulkStalker(text, () => 'id');
    expect(entries.map(({ name, url, mac }) => ({ name, url, mac }))).toEqual([
      { name: 'Named B', url: 'http://b.example.com/c/', mac: '00:1A:79:AA:BB:CC' },
    ]);
  });
});

describe('checking the editor form', () => {
  it.each([
    [{ name: ' ' }, 'sources.errNameRequired'],
    [{ name: 'A', url: '' }, 'sources.errUrlRequired'],
    [{ name: 'A', url: 'http://x.example.com', type: 'xtream', username: 'u' }, 'sources.errXtreamCredentials'],
    [{ name: 'A', url: 'http://x.example.com', type: 'stalker' }, 'sources.errMacRequired'],
    [{ name: 'A', url: 'http://192.168.1.10/list.m3u' }, 'sources.errLanDisabled'],
    [{ name: 'A', url: 'http://x.example.com', autoLoadEpg: false, epgUrl: 'http://127.0.0.1/epg.xml' }, 'sources.errLanDisabled'],
    [{ name: 'A', url: 'http://x.example.com', additionalEpgUrls: ['http://box.lan/epg'] }, 'sources.errLanDisabled'],
    [{ name: 'A', url: 'http://x.example.com', xtreamCatchupUrl: 'http://[::1]/' }, 'sources.errLanDisabled'],
    [{ name: 'A', url: 'http://x.example.com', type: 'xtream', username: 'u', password: 'p', backupUrls: ['http://10.0.0.2'] }, 'sources.errLanDisabled'],
  ])('%o fails with %s', (fields, key) => {
    expect(validateForm(form(fields))?.key).toBe(key);
  });

  it('takes the first failure in order, allows a local host once LAN sources are on, and skips the URL of a file', () => {
    expect(validateForm(form({ name: '', url: '' })).key).toBe('sources.errNameRequired');
    expect(validateForm(form({ name: 'A', url: 'http://192.168.1.10/' }), { allowLanSources: true })).toBeNull();
    expect(validateForm(form({ name: 'A' }), { imported: true })).toBeNull();
  });
});

describe('the saved record', () => {
  it('keeps only the fields of its type and leaves empty options out', () => {
    const record = recordFromForm(form({
      type: 'xtream', name: ' Provider ', url: ' http://x.example.com ', username: 'u', password: 'p', mac: 'ignored',
      epgUrl: 'http://g.example.com/ehttp://g.example.com/e', userAgent: '  ', backupCredentials: [{ username: 'b', password: 'bp' }],
      backupMacs: ['00:11:22:33:44:55'], xtreamCatchupUrl: 'http://c.example.com',
    }), { id: 'id1' });
    expect(record).toEqual({
      id: 'id1', name: 'Provider', type: 'xtream', url: 'http://x.example.com', enabled: true, username: 'u', password: 'p',
      auto_load_epg: true, live_tv_only: false, vod_only: false, epg_url: 'http://g.example.com/e',
      backup_credentials: [{ username: 'b', password: 'bp' }],
    });
  });

  it('names an imported playlist and keeps an M3U catch-up account', () => {
    const record = recordFromForm(form({ name: 'File', xtreamCatchupUrl: ' http://c.example.com ', xtreamCatchupUsername: 'cu', xtreamCatchupPassword: 'cp', epgTimeshiftHours: -2 }), { id: 'f', imported: true });
    expect(record.url).toBe('imported:File');
    expect(record.xtream_catchup).toEqual({ url: 'http://c.example.com', username: 'cu', password: 'cp' });
    expect(record.epg_timeshift_hours).toBe(-2);
  });

  it('loads a stored record back into the same form', () => {
    const stored = { id: 's', type: 'stalker', name: 'P', url: 'http://p.example.com/c/', mac: 'AA', backup_macs: ['BB'], enabled: false, auto_load_epg: false, live_tv_only: false, vod_only: false, disable_short_epg: true };
    const loaded = formFromSource(stored);
    expect(recordFromForm(loaded, { id: 's' })).toEqual({ ...stored, enabled: true });
    expect(formFromSource({ type: 'xtream' }).autoLoadEpg).toBe(true);
  });

  it('swaps the primary with a backup', () => {
    const swapped = swapWithBackup(form({ type: 'stalker', mac: 'AA', backupMacs: ['BB', 'CC'] }), 1);
    expect(swapped).toMatchObject({ mac: 'CC', backupMacs: ['BB', 'AA'], pendingSwap: true });
    const account = swapWithBackup(form({ type: 'xtream', username: 'u', password: 'p', backupCredentials: [{ username: 'b', password: 'q' }] }), 0);
    expect(account).toMatchObject({ username: 'b', password: 'q', backupCredentials: [{ username: 'u', password: 'p' }], pendingSwap: true });
  });

  it('shows the Xtream guide URL built from the account', () => {
    expect(providerEpgUrl(form({ type: 'xtream', url: 'http://x.example.com/', username: 'a b', password: 'p&q' }), null))
      .toBe('http://x.example.com/xmltv.php?username=a%20b&password=p%26q');
    expect(providerEpgUrl(form({ type: 'm3u' }), { epg_url: 'http://synced' })).toBe('http://synced');
  });
});
