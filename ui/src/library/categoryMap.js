// Upkeep of `channel_categories`, the membership of channels in categories
// derived from each channel's JSON list. Only the `channels` table has one;
// failures here end the upkeep quietly and never fail the write that asked.

import { dbDebugLog } from './debugLog.js';
import { chunk, placeholders } from './sqlText.js';

export const CATEGORY_MAP_CHUNK = 500;

// A channel whose list is not JSON gets no links, rather than failing the
// statement for every other channel with it.
export const CATEGORY_LIST =
  "json_each(CASE WHEN json_valid(channels.category_ids) THEN channels.category_ids ELSE '[]' END)";

const applies = (tableName, ids) => tableName === 'channels' && Array.isArray(ids) && ids.length > 0;

function quietly(what, error) {
  dbDebugLog(() => `channel category ${what} failed: ${error?.message ?? error}`);
}

/** Rebuilds the links of these channels from their lists, in one transaction. */
export async function maintainChannelCategoryMap(handle, tableName, ids) {
  if (!applies(tableName, ids)) return;
  try {
    await handle.withTransaction(async (tx) => {
      for (const piece of chunk(ids, CATEGORY_MAP_CHUNK)) {
        const list = placeholders(piece.length);
        await tx.execute(`DELETE FROM channel_categories WHERE stream_id IN (${list})`, piece);
        await tx.execute(
          'INSERT OR IGNORE INTO channel_categories (stream_id, source_id, category_id) ' +
            `SELECT stream_id, source_id, value FROM channels, ${CATEGORY_LIST} WHERE stream_id IN (${list})`,
          piece,
        );
      }
    });
  } catch (error) {
    quietly('rebuild', error);
  }
}

/** Removes the links of these channels; `executor` is the handle or an open transaction. */
export async function clearChannelCategoryMap(executor, tableName, ids) {
  if (!applies(tableName, ids)) return;
  try {
    for (const piece of chunk(ids, CATEGORY_MAP_CHUNK)) {
      await executor.execute(
        `DELETE FROM channel_categories WHERE stream_id IN (${placeholders(piece.length)})`,
        piece,
      );
    }
  } catch (error) {
    quietly('clear', error);
  }
}

export async function clearAllChannelCategories(executor, tableName) {
  if (tableName !== 'channels') return;
  try {
    await executor.execute('DELETE FROM channel_categories');
  } catch (error) {
    quietly('clear', error);
  }
}
