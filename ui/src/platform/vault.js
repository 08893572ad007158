import {
  credentialsAvailable, deleteCredential, getCredential, setCredential,
} from '../shell/credentials.js';

/**
 * The page's view of the OS credential vault. Values read or written are kept
 * for the page's life, so frequent settings reads cost no vault round trips, and
 * a value the vault refused is still usable until the page closes. Nothing here
 * logs a value.
 */
export class Vault {
  #values = new Map();

  // What the vault is known to hold, so an unchanged value is not written again.
  #confirmed = new Map();

  async available() {
    try {
      const answer = await credentialsAvailable();
      return answer?.available === true;
    } catch {
      return false;
    }
  }

  /** The stored text, or null when there is none or the vault cannot answer. */
  async get(key) {
    if (this.#values.has(key)) return this.#values.get(key);
    try {
      const value = await getCredential(key);
      const text = typeof value === 'string' && value !== '' ? value : null;
      this.#values.set(key, text);
      this.#confirmed.set(key, text);
      return text;
    } catch {
      return null;
    }
  }

  /** Stores `value`, or deletes the entry for null. Answers whether the vault took it. */
  async put(key, value) {
    this.#values.set(key, value);
    if (this.#confirmed.has(key) && this.#confirmed.get(key) === value) return true;
    try {
      if (value === null) await deleteCredential(key);
      else await setCredential(key, value);
      this.#confirmed.set(key, value);
      return true;
    } catch {
      this.#confirmed.delete(key);
      return false;
    }
  }

  /** Keeps a value for this page only (the vault is not usable). */
  remember(key, value) {
    this.#values.set(key, value);
    this.#confirmed.delete(key);
  }
}

export const vault = new Vault();
