// The failover groups of the library: the operations that make and change
// them, and the two lookups the playback core asks when a stream fails or a
// grouped channel is tuned.

import i18next from '../../i18n/index.js';
import { db as libraryDb, dbEvents, normalizeRow } from '../../library/index.js';
import { libraryAccess } from '../../library/access/index.js';
import { FAILOVER_PRIORITY_BATCH, caseUpdateStatements } from '../../library/access/caseUpdate.js';
import { chunk, placeholders } from '../../library/sqlText.js';
import { sportsTeamLinks } from './sportsLinks.js';

const GROUPS = 'failover_groups';
const MEMBERS = 'failover_group_members';
// Ids per IN (...) list and member rows per multi-row INSERT (3 values each),
// both well inside SQLite's parameter limit.
const IDS_PER_READ = 900;
const MEMBER_ROWS_PER_INSERT = 300;

const DISABLED_VALUES = new Set([false, 0, '0', 'false']);
const isEnabled = (value) => !DISABLED_VALUES.has(value);

async function storedSources() {
  const answer = await window.storage?.getSources?.();
  return Array.isArray(answer?.data) ? answer.data : [];
}

/** The error of an add that would put a channel into a second group. */
export function alreadyInGroupError({ streamId, existingGroupId, existingGroupName }, translate = i18next.t) {
  const error = new Error(
    translate('settings:failover.alreadyInGroup', { group: existingGroupName || existingGroupId }),
  );
  error.code = 'ALREADY_IN_GROUP';
  error.existingGroupId = existingGroupId;
  error.existingGroupName = existingGroupName;
  error.streamId = streamId;
  return error;
}

/** What is played for a stream that has no channel row of its own. */
export function minimalChannel({ stream_id: streamId, name, source_id: sourceId, stream_icon: icon }) {
  return {
    stream_id: streamId,
    name: name ?? '',
    source_id: sourceId ?? '',
    stream_icon: icon ?? '',
    epg_channel_id: '',
    direct_url: '',
    category_ids: [],
    stream_type: 'live',
  };
}

const byPriorityThenRow = (a, b) => Number(a.priority) - Number(b.priority) || Number(a.id) - Number(b.id);

/**
 * The operations over one library. Options (all optional, for tests):
 * `db` (query/execute/transaction), `access` (the library access functions,
 * for the bulk priority update), `listSources`, `now`, `newId`, `translate`,
 * `events` (the change notifier), `teamLinks` (see sportsLinks.js).
 */
export function createFailoverGroupOperations({
  db = libraryDb,
  access = libraryAccess,
  listSources = storedSources,
  now = () => Date.now(),
  newId = () => globalThis.crypto.randomUUID(),
  translate = (key, values) => i18next.t(key, values),
  events = dbEvents,
  teamLinks = sportsTeamLinks,
} = {}) {
  const query = (sql, values = []) => db.query(sql, values);

  /** Runs fn in one transaction; the notices go out once it has committed. */
  async function inTransaction(fn, notices) {
    const result = await db.transaction('rw', [GROUPS, MEMBERS], fn);
    for (const [table, type] of notices) events.notify(table, type);
    return result;
  }

  /** Only a source switched off keeps its channels out; an unreadable list blocks nothing. */
  async function disabledSourceIds() {
    const sources = await Promise.resolve().then(listSources).catch(() => []);
    return new Set((sources ?? []).filter((source) => source?.enabled === false).map((source) => String(source.id)));
  }

  const sourceEnabled = (disabled, sourceId) => !disabled.has(String(sourceId));
  const sourceOkForLink = (disabled, sourceId) => !sourceId || sourceEnabled(disabled, sourceId);

  async function channelsById(ids) {
    const unique = [...new Set(ids)];
    const rows = [];
    for (const piece of chunk(unique, IDS_PER_READ)) {
      rows.push(...(await query(`SELECT * FROM channels WHERE stream_id IN (${placeholders(piece.length)})`, piece)));
    }
    return new Map(rows.map((row) => [row.stream_id, normalizeRow(row, 'channels')]));
  }

  async function memberRow(streamId) {
    const rows = await query(`SELECT id, group_id, stream_id, priority FROM ${MEMBERS} WHERE stream_id = ? LIMIT 1`, [
      streamId,
    ]);
    return rows[0] ?? null;
  }

  async function groupRows(groupId) {
    const rows = await query(`SELECT id, group_id, stream_id, priority FROM ${MEMBERS} WHERE group_id = ?`, [groupId]);
    return rows.sort(byPriorityThenRow);
  }

  async function groupName(groupId) {
    const rows = await query(`SELECT name FROM ${GROUPS} WHERE group_id = ?`, [groupId]);
    return rows[0]?.name ?? null;
  }

  async function conflict(streamId, existingGroupId) {
    const name = await groupName(existingGroupId);
    return alreadyInGroupError({ streamId, existingGroupId, existingGroupName: name ?? existingGroupId }, translate);
  }

  /** The changed priorities of rows that should sit at their list position. */
  const renumbered = (rows) =>
    rows.flatMap((row, position) => (Number(row.priority) === position ? [] : [{ id: row.id, priority: position }]));

  async function insertMembers(rows) {
    for (const piece of chunk(rows, MEMBER_ROWS_PER_INSERT)) {
      await db.execute(
        `INSERT INTO ${MEMBERS} (group_id, stream_id, priority) VALUES ${piece.map(() => '(?, ?, ?)').join(', ')}`,
        piece.flatMap((row) => [row.group_id, row.stream_id, row.priority]),
      );
    }
  }

  async function assertChannelsUngrouped(streamIds, ignoreGroupId = null) {
    const ids = [...new Set((streamIds ?? []).filter(Boolean))];
    const found = new Map();
    for (const piece of chunk(ids, IDS_PER_READ)) {
      const rows = await query(
        `SELECT stream_id, group_id FROM ${MEMBERS} WHERE stream_id IN (${placeholders(piece.length)})`,
        piece,
      );
      for (const row of rows) found.set(row.stream_id, row.group_id);
    }
    for (const id of ids) {
      const groupId = found.get(id);
      if (groupId !== undefined && groupId !== ignoreGroupId) throw await conflict(id, groupId);
    }
  }

  async function createFailoverGroup(name) {
    const groupId = newId();
    await db.execute(`INSERT INTO ${GROUPS} (group_id, name, created_at) VALUES (?, ?, ?)`, [groupId, name, now()]);
    events.notify(GROUPS, 'add');
    return groupId;
  }

  async function addChannelToFailoverGroup(groupId, streamId) {
    const existing = await memberRow(streamId);
    if (existing && existing.group_id !== groupId) throw await conflict(streamId, existing.group_id);
    if (existing) return;
    const rows = await query(`SELECT MAX(priority) AS top FROM ${MEMBERS} WHERE group_id = ?`, [groupId]);
    const top = rows[0]?.top;
    const priority = top === null || top === undefined ? 0 : Number(top) + 1;
    await db.execute(`INSERT INTO ${MEMBERS} (group_id, stream_id, priority) VALUES (?, ?, ?)`, [
      groupId,
      streamId,
      priority,
    ]);
    events.notify(MEMBERS, 'add');
  }

  // The delete and the renumbering of the rest commit together, so a failure
  // never leaves a hole in the priorities.
  async function removeChannelFromFailoverGroup(streamId) {
    const notices = [];
    await inTransaction(async () => {
      const existing = await memberRow(streamId);
      if (!existing) return;
      await db.execute(`DELETE FROM ${MEMBERS} WHERE id = ?`, [existing.id]);
      notices.push([MEMBERS, 'delete']);
      const changes = renumbered(await groupRows(existing.group_id));
      for (const { sql, values } of caseUpdateStatements({ ...FAILOVER_PRIORITY_BATCH, items: changes })) {
        await db.execute(sql, values);
      }
      if (changes.length > 0) notices.push([MEMBERS, 'update']);
    }, notices);
  }

  async function moveChannelToFailoverGroup(groupId, streamId) {
    await removeChannelFromFailoverGroup(streamId);
    await addChannelToFailoverGroup(groupId, streamId);
  }

  async function reorderFailoverGroup(groupId, orderedStreamIds) {
    const rows = await groupRows(groupId);
    const byStream = new Map(rows.map((row) => [row.stream_id, row]));
    const listed = [...new Set(orderedStreamIds ?? [])].filter((id) => byStream.has(id)).map((id) => byStream.get(id));
    const changes = renumbered(listed);
    if (changes.length > 0) await access.updateFailoverMemberPriorities(changes);
  }

  async function renameFailoverGroup(groupId, name) {
    await db.execute(`UPDATE ${GROUPS} SET name = ? WHERE group_id = ?`, [name, groupId]);
    events.notify(GROUPS, 'update');
  }

  async function deleteFailoverGroup(groupId) {
    await inTransaction(async () => {
      await db.execute(`DELETE FROM ${MEMBERS} WHERE group_id = ?`, [groupId]);
      await db.execute(`DELETE FROM ${GROUPS} WHERE group_id = ?`, [groupId]);
    }, [[MEMBERS, 'delete'], [GROUPS, 'delete']]);
  }

  async function deleteAllFailoverGroups() {
    const rows = await query(`SELECT COUNT(*) AS count FROM ${GROUPS}`);
    const count = Number(rows[0]?.count ?? 0);
    await inTransaction(async () => {
      await db.execute(`DELETE FROM ${MEMBERS}`);
      await db.execute(`DELETE FROM ${GROUPS}`);
    }, [[MEMBERS, 'clear'], [GROUPS, 'clear']]);
    return count;
  }

  async function listFailoverGroups() {
    const [groups, members] = await Promise.all([
      query(`SELECT group_id, name, created_at FROM ${GROUPS}`),
      query(`SELECT group_id, stream_id FROM ${MEMBERS}`),
    ]);
    const counts = new Map();
    if (members.length > 0) {
      const [channels, disabled] = await Promise.all([
        channelsById(members.map((member) => member.stream_id)),
        disabledSourceIds(),
      ]);
      for (const member of members) {
        const channel = channels.get(member.stream_id);
        if (channel && !sourceEnabled(disabled, channel.source_id)) continue;
        counts.set(member.group_id, (counts.get(member.group_id) ?? 0) + 1);
      }
    }
    return groups.map((group) => ({ ...group, memberCount: counts.get(group.group_id) ?? 0 }));
  }

  async function getFailoverGroupMembers(groupId) {
    const rows = await groupRows(groupId);
    const [channels, disabled] = await Promise.all([
      channelsById(rows.map((row) => row.stream_id)),
      disabledSourceIds(),
    ]);
    return rows.flatMap((row) => {
      const channel = channels.get(row.stream_id);
      if (!channel || !channel.name || !sourceEnabled(disabled, channel.source_id)) return [];
      return [{
        stream_id: row.stream_id,
        priority: Number(row.priority),
        name: channel.name,
        stream_icon: channel.stream_icon,
        source_id: channel.source_id,
        category_ids: channel.category_ids,
      }];
    });
  }

  async function createFailoverGroups(entries) {
    const seen = new Set();
    const kept = [];
    for (const entry of entries ?? []) {
      const streamIds = (entry?.streamIds ?? []).filter(Boolean);
      if (streamIds.length === 0) continue;
      for (const streamId of streamIds) {
        if (seen.has(streamId)) {
          throw alreadyInGroupError({ streamId, existingGroupId: '', existingGroupName: entry.name }, translate);
        }
        seen.add(streamId);
      }
      kept.push({ name: entry.name, streamIds });
    }
    if (kept.length === 0) return [];
    const createdAt = now();
    const groups = kept.map((entry) => ({ ...entry, group_id: newId(), created_at: createdAt }));
    await assertChannelsUngrouped([...seen]);
    await inTransaction(async () => {
      for (const group of groups) {
        await db.execute(`INSERT INTO ${GROUPS} (group_id, name, created_at) VALUES (?, ?, ?)`, [
          group.group_id,
          group.name,
          group.created_at,
        ]);
      }
      await insertMembers(
        groups.flatMap((group) =>
          group.streamIds.map((streamId, priority) => ({ group_id: group.group_id, stream_id: streamId, priority })),
        ),
      );
    }, [[GROUPS, 'add'], [MEMBERS, 'add']]);
    return groups.map((group) => group.group_id);
  }

  async function addChannelsToFailoverGroup(groupId, streamIds) {
    const wanted = [...new Set((streamIds ?? []).filter(Boolean))];
    await assertChannelsUngrouped(wanted, groupId);
    const rows = await groupRows(groupId);
    const members = new Set(rows.map((row) => row.stream_id));
    let next = rows.reduce((top, row) => Math.max(top, Number(row.priority)), -1) + 1;
    const added = wanted.filter((id) => !members.has(id)).map((id) => ({ group_id: groupId, stream_id: id, priority: next++ }));
    if (added.length === 0) return;
    await inTransaction(() => insertMembers(added), [[MEMBERS, 'add']]);
  }

  // ---- The playback core's lookups: never an error for a stream in no group.

  // The team links of a stream's team, in priority order; null when there are
  // none to use. The sports data failing to load means no team fallback.
  async function teamLinksOf(streamId) {
    if (!teamLinks?.isAutoSwapOn?.()) return null;
    const links = await Promise.resolve().then(() => teamLinks.loadLinks()).catch(() => null);
    if (!Array.isArray(links)) return null;
    const first = links.find((link) => link.stream_id === streamId);
    if (!first) return null;
    return links
      .filter((link) => link.league_id === first.league_id && link.team_id === first.team_id)
      .map((link, index) => ({ link, index }))
      .sort((a, b) => (Number(a.link.priority) || 0) - (Number(b.link.priority) || 0) || a.index - b.index)
      .map(({ link }) => link);
  }

  /** The playable channels of team links: the row when usable, else a minimal record. */
  async function playableLinks(links) {
    const [channels, disabled] = await Promise.all([
      channelsById(links.map((link) => link.stream_id).filter(Boolean)),
      disabledSourceIds(),
    ]);
    return links.flatMap((link) => {
      const channel = channels.get(link.stream_id);
      if (channel) {
        return isEnabled(channel.enabled) && sourceOkForLink(disabled, channel.source_id) ? [channel] : [];
      }
      if (!link.stream_id || !sourceOkForLink(disabled, link.source_id)) return [];
      return [minimalChannel({ stream_id: link.stream_id, name: link.channel_name, source_id: link.source_id })];
    });
  }

  async function getNextFailoverChannels(streamId) {
    if (!streamId) return [];
    const own = await memberRow(streamId);
    if (own) {
      const rows = await groupRows(own.group_id);
      const later = rows.slice(rows.findIndex((row) => row.stream_id === streamId) + 1).map((row) => row.stream_id);
      if (later.length === 0) return [];
      const [channels, disabled] = await Promise.all([channelsById(later), disabledSourceIds()]);
      return later
        .map((id) => channels.get(id))
        .filter((channel) => channel && isEnabled(channel.enabled) && sourceEnabled(disabled, channel.source_id));
    }
    const team = await teamLinksOf(streamId);
    if (!team || team.length <= 1) return [];
    const index = team.findIndex((link) => link.stream_id === streamId);
    if (index < 0) return [];
    return playableLinks(team.slice(index + 1));
  }

  async function getFailoverPrimary(streamId) {
    if (!streamId) return null;
    const own = await memberRow(streamId);
    if (own) {
      const primary = (await groupRows(own.group_id)).find((row) => Number(row.priority) === 0);
      if (!primary) return null;
      const [channels, disabled] = await Promise.all([channelsById([primary.stream_id]), disabledSourceIds()]);
      const channel = channels.get(primary.stream_id);
      return channel && sourceEnabled(disabled, channel.source_id) ? channel : null;
    }
    const team = await teamLinksOf(streamId);
    if (!team || team.length === 0) return null;
    return (await playableLinks([team[0]]))[0] ?? null;
  }

  return {
    createFailoverGroup,
    addChannelToFailoverGroup,
    moveChannelToFailoverGroup,
    removeChannelFromFailoverGroup,
    reorderFailoverGroup,
    renameFailoverGroup,
    deleteFailoverGroup,
    deleteAllFailoverGroups,
    listFailoverGroups,
    getFailoverGroupMembers,
    assertChannelsUngrouped,
    createFailoverGroups,
    addChannelsToFailoverGroup,
    getNextFailoverChannels,
    getFailoverPrimary,
  };
}
