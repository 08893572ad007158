import * as log from '../shell/log.js';
import { invoke } from '../shell/core.js';
import { listen } from '../shell/event.js';
import { appLogDir, join } from '../shell/path.js';
import { redactText } from '../text/redact.js';

// The native log writes one file, kemra.log, in the log folder.
export const LOG_FILE_NAME = 'kemra.log';
export const FALLBACK_LOG_PATH = 'logs/kemra.log';

const debugEnabled = () => globalThis.window?.__debugLoggingEnabled === true;

function formatArgs(args) {
  return args
    .map((value) => {
      if (typeof value === 'string') return value;
      if (value instanceof Error) return value.stack || value.message;
      try {
        return JSON.stringify(value);
      } catch {
        return String(value);
      }
    })
    .join(' ');
}

// Lines often quote provider addresses; their credentials never reach the log.
function write(level, args) {
  try {
    log[level](redactText(formatArgs(args))).catch(() => {});
  } catch {
    // Logging never breaks the caller.
  }
}

/** Page log lines that reach the log file only while debug logging is on. */
export const debugLog = {
  info: (...args) => debugEnabled() && write('info', args),
  warn: (...args) => debugEnabled() && write('warn', args),
  error: (...args) => debugEnabled() && write('error', args),
};

/** One line into the application log whatever the debug switch says. */
export const logToShell = (...args) => write('info', args);

/** The error line that is always written. */
export const logError = (...args) => write('error', args);

// The shell's log stream: native log lines while the page listens to it.
export const LOG_STREAM_EVENT = 'log://log';
const CONSOLE_BY_LEVEL = {
  trace: 'debug', debug: 'debug', info: 'info', warning: 'warn', warn: 'warn', error: 'error', critical: 'error',
};

function writeNativeRecords(payload) {
  const records = Array.isArray(payload?.records) ? payload.records : [];
  for (const record of records) {
    const method = CONSOLE_BY_LEVEL[record?.level] ?? 'log';
    console[method](`[native] ${record?.target}: ${record?.message}`);
  }
  if (Number(payload?.dropped) > 0) console.warn(`[native] ${payload.dropped} log lines dropped`);
}

// At most one listener at a time; `released` stops a listener whose
// registration was still on its way when logging was switched off.
let attachment = null;

function attachLogStream() {
  if (attachment) return;
  const current = { released: false, release: null };
  attachment = current;
  listen(LOG_STREAM_EVENT, (message) => {
    if (!current.released) writeNativeRecords(message?.payload);
  })
    .then((release) => {
      if (current.released) release().catch(() => {});
      else current.release = release;
    })
    .catch(() => {
      if (attachment === current) attachment = null;
    });
}

function detachLogStream() {
  const current = attachment;
  if (!current) return;
  attachment = null;
  current.released = true;
  current.release?.().catch(() => {});
}

/** Debug logging on writes page lines to the log and the native lines to this page's console. */
export function setDebugLoggingEnabled(on) {
  window.__debugLoggingEnabled = on === true;
  if (on === true) attachLogStream();
  else detachLogStream();
}

// Written at info level: the log file's filter drops debug lines, and these are
// only sent while the user has asked for them.
export function logFromRenderer(message) {
  if (debugEnabled()) write('info', [message]);
}

export async function getLogPath() {
  try {
    const folder = await appLogDir();
    if (typeof folder === 'string' && folder !== '') return { data: join(folder, LOG_FILE_NAME) };
  } catch {
    // fall through to the relative path
  }
  return { data: FALLBACK_LOG_PATH };
}

export async function openLogFolder() {
  try {
    await invoke('open_log_folder');
  } catch {
    // The debug screen has nothing to show for a failed open.
  }
}

/** Installs `window.debug`, keeping members that already exist. */
export function installDebug(initialEnabled = false) {
  window.debug = {
    ...(window.debug ?? {}),
    logFromRenderer,
    setDebugLoggingEnabled,
    getLogPath,
    openLogFolder,
  };
  setDebugLoggingEnabled(initialEnabled);
}
