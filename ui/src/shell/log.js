import { invoke } from './core.js';

function write(level, message) {
  return invoke('plugin:log|log', { level, message: String(message) });
}

export const error = (message) => write('error', message);
export const warn = (message) => write('warn', message);
export const info = (message) => write('info', message);
export const debug = (message) => write('debug', message);
export const trace = (message) => write('trace', message);
