import { describe, expect, it } from 'vitest';
import { freshModules } from '../test/freshModules.js';

describe('the vault', () => {
  it('writes a value once and reads it from memory afterwards', async () => {
    const { shell, modules: [{ Vault }] } = await freshModules({ vault: { tmdbApiKey: 'k1' } }, '../platform/vault.js');
    const vault = new Vault();
    expect(await vault.get('tmdbApiKey')).toBe('k1');
    expect(await vault.put('tmdbApiKey', 'k1')).toBe(true);
    expect(await vault.put('posterDbApiKey', null)).toBe(true);
    expect(await vault.put('posterDbApiKey', null)).toBe(true);
    expect(await vault.get('tmdbApiKey')).toBe('k1');
    const vaultCalls = shell.calls.filter(({ cmd }) => cmd.startsWith('plugin:credentials|'));
    expect(vaultCalls.map(({ cmd }) => cmd)).toEqual(['plugin:credentials|get', 'plugin:credentials|delete']);
  });

  it('keeps a refused value for this page and tries the vault again next time', async () => {
    const { shell, modules: [{ Vault }] } = await freshModules({ vaultAvailable: false }, '../platform/vault.js');
    const vault = new Vault();
    expect(await vault.available()).toBe(false);
    expect(await vault.put('traktAccessToken', 't')).toBe(false);
    expect(await vault.get('traktAccessToken')).toBe('t');
    shell.vaultAvailable = true;
    expect(await vault.put('traktAccessToken', 't')).toBe(true);
    expect(shell.vault.get('traktAccessToken')).toBe('t');
  });
});
