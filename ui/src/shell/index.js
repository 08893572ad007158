export { invoke, Channel, setInvokeImplementation } from './core.js';
export { listen, once, unlisten, emit, emitTo } from './event.js';
export { hasNativeBridge as isDesktopShell } from './transport.js';
export { Store } from './store.js';
export { ShellWindow, getCurrentWindow } from './window.js';
export * as log from './log.js';
export * as app from './app.js';
export * as path from './path.js';
