// The page's end of the native bridge. Calls go out as one JSON text through
// the web view's message handler and come back as JSON text; events and channel
// messages come in through `window.__KEMRA_IPC__`, which the native side calls.

const HANDLER_NAME = 'kemra';

let nextCallbackId = 1;
const callbacks = new Map();

function ipcGlobal() {
  if (!window.__KEMRA_IPC__) {
    window.__KEMRA_IPC__ = {
      deliver(id, text) {
        const callback = callbacks.get(id);
        if (callback) callback(JSON.parse(text));
      },
      deliverBytes(id, base64) {
        const callback = callbacks.get(id);
        if (callback) callback(decodeBase64(base64));
      },
    };
  }
  return window.__KEMRA_IPC__;
}

function decodeBase64(base64) {
  const binary = atob(base64);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

/** Registers a page callback the native side can call by id. */
export function registerCallback(callback) {
  ipcGlobal();
  const id = nextCallbackId;
  nextCallbackId += 1;
  callbacks.set(id, callback);
  return id;
}

export function unregisterCallback(id) {
  callbacks.delete(id);
}

/** True when the page runs inside the desktop shell. */
export function hasNativeBridge() {
  return Boolean(window.webkit?.messageHandlers?.[HANDLER_NAME]);
}

/**
 * Sends one call to the native side. Resolves with the parsed answer, rejects
 * with the error text the native side gave.
 */
export async function post(cmd, args, options) {
  if (!hasNativeBridge()) {
    throw 'Native bridge not available';
  }
  const message = JSON.stringify(options ? { cmd, args, options } : { cmd, args });
  let answer;
  try {
    answer = await window.webkit.messageHandlers[HANDLER_NAME].postMessage(message);
  } catch (error) {
    throw typeof error === 'string' ? error : String(error?.message ?? error);
  }
  return answer === undefined || answer === null ? null : JSON.parse(answer);
}

ipcGlobal();
