// Custom groups: named, ordered lists of channels from any source, each shown
// as a category of its own. Within one group a channel has one row.

import { IDS_PER_STATEMENT, chunk, placeholders } from '../sqlText.js';
import { CUSTOM_GROUP_ORDER_BATCH } from './caseUpdate.js';

const MEMBER_COLUMNS = 4;
const MEMBERS_PER_INSERT = Math.floor(900 / MEMBER_COLUMNS);

const unique = (ids) => [...new Set(ids ?? [])];

export function createCustomGroups(ctx) {
  const { db, unit } = ctx;

  const membersOf = (groupId, streamIds) =>
    ctx.selectByIds(
      'SELECT id, stream_id FROM custom_group_channels WHERE group_id = ? AND stream_id IN (#) ORDER BY id',
      streamIds,
      [groupId],
    );

  return {
    createCustomGroup(name) {
      return unit(async (announce) => {
        const id = ctx.newId();
        const [{ n }] = await db.query('SELECT COUNT(*) AS n FROM custom_groups');
        await db.execute('INSERT INTO custom_groups (group_id, name, display_order, created_at) VALUES (?, ?, ?, ?)', [
          id,
          name,
          Number(n),
          ctx.now(),
        ]);
        announce('custom_groups', 'add');
        return id;
      });
    },

    deleteCustomGroup(groupId) {
      return unit(async (announce) => {
        await db.execute('DELETE FROM custom_group_channels WHERE group_id = ?', [groupId]);
        await db.execute('DELETE FROM custom_groups WHERE group_id = ?', [groupId]);
        announce('custom_group_channels', 'delete');
        announce('custom_groups', 'delete');
      });
    },

    renameCustomGroup(groupId, name) {
      return db.customGroups.update(groupId, { name });
    },

    /**
     * Appends the channels the group does not hold yet, in the order given,
     * after the highest position stored (rows without one do not count).
     */
    addChannelsToCustomGroup(groupId, streamIds) {
      const wanted = unique(streamIds);
      if (wanted.length === 0) return Promise.resolve();
      return unit(async (announce) => {
        const present = new Set((await membersOf(groupId, wanted)).map((row) => row.stream_id));
        const fresh = wanted.filter((id) => !present.has(id));
        if (fresh.length === 0) return;
        const [{ next }] = await db.query(
          'SELECT COALESCE(MAX(display_order) + 1, 0) AS next FROM custom_group_channels WHERE group_id = ?',
          [groupId],
        );
        const addedAt = ctx.now();
        let order = Number(next);
        for (const piece of chunk(fresh, MEMBERS_PER_INSERT)) {
          const values = [];
          for (const streamId of piece) values.push(groupId, streamId, order++, addedAt);
          const groups = new Array(piece.length).fill(`(${placeholders(MEMBER_COLUMNS)})`).join(',');
          await db.execute(
            `INSERT INTO custom_group_channels (group_id, stream_id, display_order, added_at) VALUES ${groups}`,
            values,
          );
        }
        announce('custom_group_channels', 'add');
      });
    },

    removeChannelsFromCustomGroup(groupId, streamIds) {
      const gone = unique(streamIds);
      if (gone.length === 0) return Promise.resolve();
      return unit(async (announce) => {
        for (const piece of chunk(gone, IDS_PER_STATEMENT - 1)) {
          await db.execute(
            `DELETE FROM custom_group_channels WHERE group_id = ? AND stream_id IN (${placeholders(piece.length)})`,
            [groupId, ...piece],
          );
        }
        announce('custom_group_channels', 'delete');
      });
    },

    /** Each listed channel's row takes the channel's place in the list; others keep theirs. */
    reorderCustomGroup(groupId, orderedStreamIds) {
      const ordered = unique(orderedStreamIds);
      if (ordered.length === 0) return Promise.resolve();
      return unit(async (announce) => {
        const rowIds = new Map();
        for (const row of await membersOf(groupId, ordered)) {
          if (!rowIds.has(row.stream_id)) rowIds.set(row.stream_id, row.id);
        }
        const items = ordered
          .map((streamId, displayOrder) => ({ id: rowIds.get(streamId), displayOrder }))
          .filter((item) => item.id !== undefined);
        if (items.length === 0) return;
        // The same statements as updateCustomGroupChannelOrder, inside this one transaction.
        await ctx.runBatch(CUSTOM_GROUP_ORDER_BATCH, items);
        announce('custom_group_channels', 'update');
      });
    },
  };
}
