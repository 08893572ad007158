/**
 * A bounded map whose oldest-used entries go first. With `maxAge` (ms) an entry
 * expires that long after it was set, however often it is read; 0 or none
 * means never. `now` is the clock, injectable for tests.
 */
export class LruCache {
  #map = new Map();

  constructor(maxSize, maxAge = 0, now = () => Date.now()) {
    this.maxSize = maxSize;
    this.maxAge = maxAge || 0;
    this.now = now;
  }

  #expired(entry) {
    return this.maxAge > 0 && this.now() - entry.timestamp > this.maxAge;
  }

  get(key) {
    const entry = this.#map.get(key);
    if (!entry) return undefined;
    if (this.#expired(entry)) {
      this.#map.delete(key);
      return undefined;
    }
    this.#map.delete(key);
    this.#map.set(key, entry);
    return entry.value;
  }

  set(key, value) {
    this.#map.delete(key);
    for (const oldest of this.#map.keys()) {
      if (this.#map.size < this.maxSize) break;
      this.#map.delete(oldest);
    }
    this.#map.set(key, { value, timestamp: this.now() });
    return this;
  }

  has(key) {
    const entry = this.#map.get(key);
    if (!entry) return false;
    if (this.#expired(entry)) {
      this.#map.delete(key);
      return false;
    }
    return true;
  }

  delete(key) {
    return this.#map.delete(key);
  }

  clear() {
    this.#map.clear();
  }

  get size() {
    return this.#map.size;
  }

  keys() {
    return this.#map.keys();
  }

  entries() {
    return [...this.#map].filter(([, entry]) => !this.#expired(entry)).map(([key, entry]) => [key, entry.value]);
  }

  forEach(fn) {
    for (const [key, value] of this.entries()) fn(value, key);
  }
}
