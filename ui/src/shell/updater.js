import { Channel, invoke } from './core.js';

/**
 * Asks the shell's updater for a newer release. Answers null when the running
 * version is current, else an update handle: {currentVersion, version, date,
 * body, available, download(onEvent), install(), close()}. `download` reports
 * {event: "Started" | "Progress" | "Finished", data} and settles once the
 * package is verified; `install` answers {installed: true}, or
 * {installed: false, path} when the program's folder cannot be written.
 */
export async function check() {
  const found = await invoke('plugin:updater|check');
  if (!found || typeof found !== 'object') return null;
  const { rid } = found;
  return {
    currentVersion: String(found.currentVersion ?? ''),
    version: String(found.version ?? ''),
    date: String(found.date ?? ''),
    body: typeof found.body === 'string' ? found.body : '',
    available: true,
    async download(onEvent) {
      const channel = new Channel((message) => onEvent?.(message));
      try {
        await invoke('plugin:updater|download', { rid, onEvent: channel });
      } finally {
        channel.close();
      }
    },
    async install() {
      const answer = await invoke('plugin:updater|install', { rid });
      return answer?.installed === false
        ? { installed: false, path: String(answer.path ?? '') }
        : { installed: true };
    },
    close() {},
  };
}
