import { hasNativeBridge, post, registerCallback, unregisterCallback } from './transport.js';

let invokeImpl = post;
const failureObservers = new Set();

function tellFailure(cmd, args, error) {
  for (const observer of [...failureObservers]) {
    try {
      observer(cmd, args, error);
    } catch {
      // an observer never changes what the caller sees
    }
  }
}

/**
 * Calls a native command or a shell service ("plugin:<service>|<operation>").
 * Resolves with the command's JSON answer; rejects with its error text.
 */
export function invoke(cmd, args = {}, options = undefined) {
  if (failureObservers.size === 0) return invokeImpl(cmd, args, options);
  let answer;
  try {
    answer = invokeImpl(cmd, args, options);
  } catch (error) {
    tellFailure(cmd, args, error);
    throw error;
  }
  return Promise.resolve(answer).catch((error) => {
    tellFailure(cmd, args, error);
    throw error;
  });
}

/**
 * Calls `observer(cmd, args, error)` after each failed `invoke`, before the
 * caller sees the failure. Answers the function that stops it.
 */
export function onInvokeFailure(observer) {
  failureObservers.add(observer);
  return () => {
    failureObservers.delete(observer);
  };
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
