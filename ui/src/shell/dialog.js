import { invoke } from './core.js';

/** A file or folder chooser; answers a path, a list of paths, or null when cancelled. */
export const open = (options = {}) => invoke('plugin:dialog|open', { options });

/** A save dialog; answers the chosen path or null. */
export const save = (options = {}) => invoke('plugin:dialog|save', { options });

export const message = (text, options = {}) => invoke('plugin:dialog|message', { message: text, ...options });

export const ask = (text, options = {}) => invoke('plugin:dialog|ask', { message: text, ...options });

export const confirm = (text, options = {}) => invoke('plugin:dialog|confirm', { message: text, ...options });
