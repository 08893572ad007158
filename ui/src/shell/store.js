import { invoke } from './core.js';

/**
 * A key-value store file in the data folder, shared with native code: the page
 * and the native side see one in-memory instance per file.
 */
export class Store {
  constructor(path) {
    this.path = path;
    this.setAside = null;
  }

  /**
   * Opens the store. `setAside` names the file the native side renamed at start
   * because it could not be read (told to the first load only), else null.
   */
  static async load(path) {
    const answer = await invoke('plugin:store|load', { path });
    const store = new Store(path);
    store.setAside = typeof answer?.setAside === 'string' ? answer.setAside : null;
    return store;
  }

  async get(key) {
    const { exists, value } = await invoke('plugin:store|get', { path: this.path, key });
    return exists ? value : undefined;
  }

  async has(key) {
    return invoke('plugin:store|has', { path: this.path, key });
  }

  set(key, value) {
    return invoke('plugin:store|set', { path: this.path, key, value: value === undefined ? null : value });
  }

  delete(key) {
    return invoke('plugin:store|delete', { path: this.path, key });
  }

  keys() {
    return invoke('plugin:store|keys', { path: this.path });
  }

  entries() {
    return invoke('plugin:store|entries', { path: this.path });
  }

  clear() {
    return invoke('plugin:store|clear', { path: this.path });
  }

  save() {
    return invoke('plugin:store|save', { path: this.path });
  }

  reload() {
    return invoke('plugin:store|reload', { path: this.path });
  }
}
