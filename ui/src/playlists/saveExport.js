// Exporting a playlist to a file the user picks: the export module is loaded
// only now, and the text is saved through the M3U save dialog.

import { saveM3UFile } from '../platform/fileDialogs.js';
import { errorMessage } from '../text/redact.js';

export const defaultExportServices = {
  loadExport: () => import('./export.js'),
  saveM3UFile: (text, name) => saveM3UFile(text, name),
};

/**
 * Writes the playlist or source `id` as `<name>.m3u`. Answers {outcome}:
 * "saved", "canceled" (the dialog closed without a file) or "failed" with
 * the error text. `services.exportDeps` replace the export's reads (tests).
 */
export async function exportPlaylistFile(id, name, services = defaultExportServices) {
  try {
    const { generateM3uForPlaylist } = await services.loadExport();
    const text = await generateM3uForPlaylist(id, services.exportDeps);
    const answer = await services.saveM3UFile(text, name);
    if (answer?.canceled) return { outcome: 'canceled' };
    if (answer?.success === false) return { outcome: 'failed', error: String(answer.error ?? '') };
    return { outcome: 'saved' };
  } catch (error) {
    return { outcome: 'failed', error: errorMessage(error) };
  }
}
