import { invoke } from './core.js';

/** Ends the program through its orderly quit path. */
export async function exit(code = 0) {
  await invoke('plugin:process|exit', { code });
}

/** Quits in order and starts the program again with the same arguments. */
export async function relaunch() {
  await invoke('plugin:process|restart');
}
