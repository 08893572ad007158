// A stand-in for the Jellyfin page in tests: the server's address, a signed-in user and a clock.
import { vi } from 'vitest';

export const SERVER = 'http://jf.test:8096';
export const ITEM_A = 'aaaaaaaa11112222333344445555aaaa';
export const ITEM_B = 'bbbbbbbb11112222333344445555bbbb';

export function fakePage({ token = 'tok', userId = 'u1', fetch: fetchImpl } = {}) {
  const clock = { now: 1_000_000 };
  const postMessage = vi.fn(() => Promise.resolve(null));
  const win = {
    ApiClient: { serverAddress: () => SERVER, accessToken: () => token, getCurrentUserId: () => userId },
    location: { origin: SERVER, pathname: '/web/index.html', hash: '', reload: vi.fn() },
    history: { length: 1, back: vi.fn() },
    document,
    webkit: { messageHandlers: { kemra: { postMessage } } },
    fetch: fetchImpl ?? vi.fn(() => Promise.reject(new Error('offline'))),
    Headers, Response, MutationObserver, KeyboardEvent, CustomEvent, HTMLMediaElement,
    addEventListener: (...args) => window.addEventListener(...args),
    removeEventListener: (...args) => window.removeEventListener(...args),
    dispatchEvent: (event) => window.dispatchEvent(event),
    setTimeout: (fn, ms) => setTimeout(fn, ms),
    clearTimeout: (id) => clearTimeout(id),
    setInterval: (fn, ms) => setInterval(fn, ms),
    clearInterval: (id) => clearInterval(id),
    console: { log: () => {}, warn: () => {} },
  };
  const commands = () => postMessage.mock.calls.map(([text]) => JSON.parse(text));
  return { win, clock, now: () => clock.now, commands };
}

export function memoryStorage(initial = {}) {
  const map = new Map(Object.entries(initial));
  return {
    getItem: (key) => (map.has(key) ? map.get(key) : null),
    setItem: (key, value) => map.set(key, String(value)),
    removeItem: (key) => map.delete(key),
    map,
  };
}
