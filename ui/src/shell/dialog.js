import { invoke } from './core.js';

// The desktop's dialogs. A file the user picks here may then be read and
// written through fs.js for the rest of the session; a folder, in later
// sessions too, until fs.js's forgetFolder gives it up.

const messageOptions = (options) => (typeof options === 'string' ? { title: options } : options ?? {});

function dialogArgs(message, options) {
  const { title, kind, okLabel, cancelLabel } = messageOptions(options);
  return { message: String(message), title, kind, okLabel, cancelLabel };
}

/** A file or folder chooser: a path, a list of paths (multiple), or null when cancelled. */
export function open(options = {}) {
  const { multiple = false, directory = false, filters = [], defaultPath, title } = options;
  return invoke('plugin:dialog|open', { multiple, directory, filters, defaultPath, title });
}

/** A save dialog: the chosen path, or null. */
export function save(options = {}) {
  const { filters = [], defaultPath, title } = options;
  return invoke('plugin:dialog|save', { filters, defaultPath, title });
}

/** A message with one button. kind: 'info' | 'warning' | 'error'. */
export async function message(text, options) {
  await invoke('plugin:dialog|message', dialogArgs(text, options));
}

/** A Yes/No question: true for Yes. */
export function ask(text, options) {
  return invoke('plugin:dialog|ask', dialogArgs(text, options));
}

/** An OK/Cancel question: true for OK. */
export function confirm(text, options) {
  return invoke('plugin:dialog|confirm', dialogArgs(text, options));
}
