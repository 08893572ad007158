// The steps every recording started from a guide menu goes through: a Stalker
// portal command becomes its live link before the DVR gets it, and the
// schedule passes the conflict check, with the one-connection question when
// the provider allows a single connection.

import { mapBackendError } from '../../i18n/mapBackendError.js';

const errorText = (error) => (typeof error === 'string' ? error : error?.message ?? '');

/**
 * The live link to record for `channel`, or undefined when the stored URL
 * serves as it is. A Stalker command is resolved now, as the recording runs
 * without the page; throws when that is not possible.
 */
export async function recordingStreamUrl({ storage, resolvePlayUrl }, channel) {
  const stored = String(channel?.direct_url ?? '');
  if (!channel || !stored.startsWith('stalker_')) return undefined;
  const bridge = storage();
  if (!bridge?.getSource) throw new Error('Storage API not available');
  const source = (await bridge.getSource(channel.source_id))?.data;
  if (source?.type !== 'stalker' || !source.mac) return undefined;
  const { url } = await resolvePlayUrl(channel.source_id, stored);
  if (!url) throw new Error('');
  return url;
}

async function connectionLimitIsOne(db, sourceId) {
  const [meta] = await db.query('SELECT max_connections FROM sourcesMeta WHERE source_id = ?', [sourceId]);
  return Number(String(meta?.max_connections ?? '1').trim()) === 1;
}

/**
 * Checks `request` for conflicts and schedules it. Answers the outcome for a
 * menu to show: a message, or a question whose `run()` schedules anyway.
 * `texts` gives the text keys: `scheduled` { title, key, params }, `failed`
 * { title, key }, `oneConnection` { title, key, confirmKey, cancelKey },
 * `conflict` { title, key }. With `watchingOnly` the question is asked only
 * when the conflict is with the source being watched; any other conflict of
 * a one-connection source is refused as a conflict.
 */
export async function scheduleChecked({ db, access }, request, texts, { watchingOnly = false } = {}) {
  const failed = (error) => {
    const text = mapBackendError(errorText(error)) || undefined;
    return { kind: 'message', title: texts.failed.title, key: texts.failed.key, text, tone: 'error' };
  };
  const schedule = async () => {
    try {
      await access.scheduleRecording(request);
      return { kind: 'message', ...texts.scheduled, tone: 'success' };
    } catch (error) {
      return failed(error);
    }
  };
  try {
    const check = await access.detectScheduleConflicts(request);
    if (!check?.hasConflict) return schedule();
    const watching = String(check.message ?? '').toLowerCase().includes('watching this source');
    if ((!watchingOnly || watching) && await connectionLimitIsOne(db, request.source_id)) {
      return { kind: 'confirm', ...texts.oneConnection, run: schedule };
    }
    return {
      kind: 'message', title: texts.conflict.title, key: texts.conflict.key, text: mapBackendError(check.message) || undefined, tone: 'error',
    };
  } catch (error) {
    return failed(error);
  }
}
