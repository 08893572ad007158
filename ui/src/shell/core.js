import { hasNativeBridge, post, registerCallback, unregisterCallback } from './transport.js';

let invokeImpl = post;

/**
 * Calls a native command or a shell service ("plugin:<service>|<operation>").
 * Resolves with the command's JSON answer; rejects with its error text.
 */
export function invoke(cmd, args = {}, options = undefined) {
  return invokeImpl(cmd, args, options);
}

/** Whether calls have a native side to answer them: the web view's bridge, or a transport put in its place. */
export function bridgeAvailable() {
  return invokeImpl !== post || hasNativeBridge();
}

/** Replaces the transport; unit tests use it to install a fake `invoke`. */
export function setInvokeImplementation(fn) {
  invokeImpl = fn ?? post;
}

/**
 * A page endpoint a native command can stream messages or bytes to. It is passed
 * as an argument value; the native side sees it as "__CHANNEL__:<id>".
 */
export class Channel {
  #id;

  onmessage = () => {};

  constructor(onmessage) {
    if (onmessage) this.onmessage = onmessage;
    this.#id = registerCallback((message) => this.onmessage(message));
  }

  get id() {
    return this.#id;
  }

  close() {
    unregisterCallback(this.#id);
  }

  toJSON() {
    return `__CHANNEL__:${this.#id}`;
  }
}
