import * as log from '../shell/log.js';
import { invoke } from '../shell/core.js';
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

export function setDebugLoggingEnabled(on) {
  window.__debugLoggingEnabled = on === true;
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
