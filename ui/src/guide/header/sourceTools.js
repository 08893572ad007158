// The source operations behind the header's refresh and EPG shift buttons.

import { db, dbEvents } from '../../library/index.js';
import { readSources } from '../../epg/index.js';
import { applyGlobalEpgToSource, syncSource } from '../../sync/index.js';

export const defaultSourceServices = {
  query: (sql, values) => db.query(sql, values),
  execute: (sql, values) => db.execute(sql, values),
  notify: (table, kind) => dbEvents.notify(table, kind),
  readSources,
  saveSource: (source) => window.storage.saveSource(source),
  syncSource: (source, onProgress) => syncSource(source, onProgress),
  applyGlobalEpgToSource: (source, channels, onProgress) => applyGlobalEpgToSource(source, channels, onProgress),
};

async function findSource(services, sourceId) {
  const sources = await services.readSources();
  return sources?.find((source) => String(source?.id) === String(sourceId)) ?? null;
}

/** The stored EPG shift of a source in whole hours; 0 when it has none. */
export async function readEpgShift(services, sourceId) {
  if (!sourceId) return 0;
  const [row] = await services.query('SELECT epg_timeshift_hours FROM sourcesMeta WHERE source_id = ?', [String(sourceId)]);
  const hours = Number(row?.epg_timeshift_hours);
  return Number.isFinite(hours) ? hours : 0;
}

/**
 * Stores a source's EPG shift in its record and in the library, then tells
 * the views of effective programmes to read again. The record is written
 * first; when the library refuses the new value the record gets its previous
 * value back, so both keep agreeing. Answers { ok } or { ok: false, error }.
 */
export async function applyEpgShift(services, sourceId, hours) {
  let source;
  try {
    source = await findSource(services, sourceId);
  } catch (error) {
    return { ok: false, error };
  }
  if (!source) return { ok: false, error: 'no source' };
  let saved;
  try {
    saved = await services.saveSource({ ...source, epg_timeshift_hours: hours });
  } catch (error) {
    return { ok: false, error };
  }
  if (saved?.success === false) return { ok: false, error: saved.error };
  try {
    await services.execute('UPDATE sourcesMeta SET epg_timeshift_hours = ? WHERE source_id = ?', [hours, String(sourceId)]);
  } catch (error) {
    await Promise.resolve().then(() => services.saveSource(source)).catch(() => {});
    return { ok: false, error, restored: true };
  }
  services.notify('programs', 'update');
  return { ok: true };
}

/**
 * Syncs one source, then applies its global EPG links; `onProgress` gets each
 * status text. Answers whether the sync succeeded; every failure just ends the run.
 */
export async function refreshSource(services, sourceId, onProgress, texts) {
  try {
    const source = await findSource(services, sourceId);
    if (!source) return false;
    onProgress(texts.starting);
    const result = await services.syncSource(source, (text) => onProgress(text));
    if (!result?.success) return false;
    onProgress(texts.updatingGlobalEpg);
    try {
      const channels = await services.query('SELECT * FROM channels WHERE source_id = ?', [String(sourceId)]);
      await services.applyGlobalEpgToSource(source, channels, (text) => onProgress(text));
    } catch {
      // the source itself is fresh; a failing global link leaves its guide as it was
    }
    return true;
  } catch {
    return false;
  }
}
