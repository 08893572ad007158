// The local storage of one page, in memory, for tests that must not share the
// page-wide one.
export class MemoryStorage {
  #items = new Map();

  getItem(key) {
    return this.#items.has(key) ? this.#items.get(key) : null;
  }

  setItem(key, value) {
    this.#items.set(key, String(value));
  }

  removeItem(key) {
    this.#items.delete(key);
  }

  /** Every key with its text. */
  entries() {
    return Object.fromEntries(this.#items);
  }

  /** Every stored text in one, for looking for what must not be there. */
  dump() {
    return [...this.#items.entries()].map(([key, value]) => `${key}=${value}`).join('\n');
  }
}
