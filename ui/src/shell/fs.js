import { invoke } from './core.js';

export const readTextFile = (path, options = {}) => invoke('plugin:fs|read_text_file', { path, ...options });

export const writeTextFile = (path, text, options = {}) =>
  invoke('plugin:fs|write_text_file', { path, text, ...options });
