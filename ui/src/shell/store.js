import { invoke } from './core.js';

/**
 * A key-value store file in the data folder, shared with native code: the page
 * and the native side see one in-memory instance per file.
 */
export class Store {
  constructor(path) {
    this.path = path;
  }

  static async load(path) {
    await invoke('plugin:store|load', { path });
    return new Store(path);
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
