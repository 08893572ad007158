import { invoke } from './core.js';
import { registerCallback, unregisterCallback } from './transport.js';

const ANY = { kind: 'Any' };

function targetFor(options) {
  if (!options?.target) return ANY;
  if (typeof options.target === 'string') return { kind: 'AnyLabel', label: options.target };
  return options.target;
}

/**
 * Subscribes to a native or page event. Resolves with the release function.
 * The callback receives { event, id, payload }.
 */
export async function listen(event, callback, options) {
  const handler = registerCallback(callback);
  let eventId;
  try {
    eventId = await invoke('plugin:event|listen', { event, target: targetFor(options), handler });
  } catch (error) {
    unregisterCallback(handler);
    throw error;
  }
  let released = false;
  return async () => {
    if (released) return;
    released = true;
    unregisterCallback(handler);
    await unlisten(event, eventId);
  };
}

/** Like `listen`, but releases itself before its callback runs. */
export async function once(event, callback, options) {
  let release = null;
  let fired = null;
  const wrapped = (message) => {
    if (fired) return;
    fired = message;
    const done = release ? release() : Promise.resolve();
    done.catch(() => {});
    callback(message);
  };
  release = await listen(event, wrapped, options);
  if (fired) await release();
  return release;
}

export function unlisten(event, eventId) {
  return invoke('plugin:event|unlisten', { event, eventId });
}

export function emit(event, payload) {
  return invoke('plugin:event|emit', { event, payload });
}

export function emitTo(target, event, payload) {
  const resolved = typeof target === 'string' ? { kind: 'AnyLabel', label: target } : target;
  return invoke('plugin:event|emit_to', { target: resolved, event, payload });
}
