// Console capture of the embedded page, batched to the native log file.
import { sendCommand } from './invoke.js';

export const LOG_QUEUE_LIMIT = 500;
export const LOG_FLUSH_MS = 250;

const pad = (value, width = 2) => String(value).padStart(width, '0');

export function logTimestamp(date) {
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())} `
    + `${pad(date.getHours())}:${pad(date.getMinutes())}:${pad(date.getSeconds())}.${pad(date.getMilliseconds(), 3)}`;
}

function formatArgument(value) {
  if (value === null) return 'null';
  if (value === undefined) return 'undefined';
  if (typeof value === 'string') return value;
  if (value instanceof Error) return value.stack || value.message || String(value);
  try {
    const text = JSON.stringify(value);
    return text === undefined ? String(value) : text;
  } catch {
    return String(value);
  }
}

/** The access token never reaches a log line: query values and JSON fields named api_key are masked. */
export function maskApiKeys(text) {
  return text
    .replace(/(api_key=)[^&#"' \s]*/gi, '$1***')
    .replace(/("api_key"\s*:\s*)"(?:[^"\\]|\\.)*"/gi, '$1"***"');
}

export function formatLogLine(level, args, date) {
  const message = maskApiKeys(Array.from(args, formatArgument).join(' '));
  return `[${logTimestamp(date)}] [WEB] [${level}] ${message}`;
}

/**
 * The log queue: lines are kept while debug logging is on, at most 500, and
 * sent as one batch 250 ms after the first line of a burst.
 */
export function createLogQueue({ win, debug = false, now = () => new Date(), setTimer = (fn, ms) => setTimeout(fn, ms) }) {
  const queue = [];
  let pending = false;
  const state = { debug: Boolean(debug) };

  function flush() {
    pending = false;
    if (!state.debug || queue.length === 0) return;
    const lines = queue.splice(0, queue.length);
    sendCommand(win, 'jellyfin_append_logs', { lines });
  }

  function push(level, args) {
    if (!state.debug) return;
    queue.push(formatLogLine(level, args, now()));
    if (queue.length > LOG_QUEUE_LIMIT) queue.splice(0, queue.length - LOG_QUEUE_LIMIT);
    if (!pending) {
      pending = true;
      setTimer(flush, LOG_FLUSH_MS);
    }
  }

  return {
    push,
    flush,
    get debug() { return state.debug; },
    setDebug(on) { state.debug = Boolean(on); },
    get size() { return queue.length; },
  };
}

const CONSOLE_LEVELS = [['log', 'INFO'], ['info', 'INFO'], ['warn', 'WARN'], ['error', 'ERROR'], ['debug', 'DEBUG']];

/** Wraps the console so that every line also goes to the queue; the built-in still prints. */
export function installConsoleCapture(win, logs) {
  const target = win.console;
  if (!target) return;
  for (const [method, level] of CONSOLE_LEVELS) {
    const builtIn = target[method];
    target[method] = (...args) => {
      try {
        logs.push(level, args);
      } catch {
        // Logging never breaks the page.
      }
      try {
        if (typeof builtIn === 'function') builtIn.apply(target, args);
      } catch {
        // A console that throws is silenced.
      }
    };
  }
}

/** Uncaught errors and rejections, queued while debug logging is on. */
export function installErrorCapture(win, logs) {
  win.addEventListener('error', (event) => {
    if (!logs.debug) return;
    const where = `${event.filename || ''}:${event.lineno || 0}:${event.colno || 0}`;
    logs.push('ERROR', ['Uncaught exception:', event.error || event.message || 'Unknown Error', 'at', where]);
  });
  win.addEventListener('unhandledrejection', (event) => {
    if (!logs.debug) return;
    logs.push('ERROR', ['Unhandled promise rejection:', event.reason || 'Unknown Rejection']);
  });
}

/** F12 or Ctrl+Shift+I opens the developer tools while debug logging is on; the key still reaches the page. */
export function installDevtoolsHotKey(win, logs) {
  win.addEventListener('keydown', (event) => {
    if (!logs.debug) return;
    const inspector = event.ctrlKey && event.shiftKey && (event.key === 'I' || event.key === 'i');
    if (event.key === 'F12' || inspector) sendCommand(win, 'jellyfin_embed_open_devtools');
  });
}
