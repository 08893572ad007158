import { describe, expect, it } from 'vitest';
import { installStorageQuotaGuard, isQuotaError } from './quotaGuard.js';

function fakeStoragePrototype(error) {
  return { setItem() { throw error; } };
}

describe('the storage quota guard', () => {
  it('drops a write that does not fit and lets other errors through', () => {
    const quota = fakeStoragePrototype(Object.assign(new Error('full'), { name: 'QuotaExceededError' }));
    installStorageQuotaGuard(quota);
    expect(() => quota.setItem('k', 'v')).not.toThrow();

    const firefox = fakeStoragePrototype(Object.assign(new Error('full'), { name: 'NS_ERROR_DOM_QUOTA_REACHED' }));
    installStorageQuotaGuard(firefox);
    expect(firefox.setItem('k', 'v')).toBeUndefined();

    const other = fakeStoragePrototype(new TypeError('broken'));
    installStorageQuotaGuard(other);
    expect(() => other.setItem('k', 'v')).toThrow('broken');
  });

  it('wraps the prototype once', () => {
    const prototype = fakeStoragePrototype(new Error('x'));
    installStorageQuotaGuard(prototype);
    const wrapped = prototype.setItem;
    installStorageQuotaGuard(prototype);
    expect(prototype.setItem).toBe(wrapped);
  });

  it('keeps the page running when local storage is really full', () => {
    installStorageQuotaGuard();
    const big = 'x'.repeat(6_000_000);
    expect(() => localStorage.setItem('huge', big)).not.toThrow();
    expect(localStorage.getItem('huge')).toBeNull();
    localStorage.setItem('small', '1');
    expect(localStorage.getItem('small')).toBe('1');
    localStorage.clear();
  });

  it.each([
    [{ name: 'QuotaExceededError' }, true],
    [{ message: 'The quota has been exceeded.' }, true],
    [{ message: 'Failed: exceeded the QUOTA' }, true],
    [{ name: 'TypeError', message: 'x is undefined' }, false],
    [null, false],
  ])('%j counts as a quota error: %s', (error, expected) => {
    expect(isQuotaError(error)).toBe(expected);
  });
});
