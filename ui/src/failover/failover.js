import { db } from '../library/index.js';

const DISABLED = new Set([0, '0', 'false', false]);
const isEnabledChannel = (channel) => !DISABLED.has(channel.enabled);

async function storedSources() {
  const answer = await window.storage?.getSources?.();
  return Array.isArray(answer?.data) ? answer.data : [];
}

/**
 * The failover groups of the library: `query(sql, values)` reads the library,
 * `listSources()` answers the source records.
 */
export function createFailover({ query = (sql, values) => db.query(sql, values), listSources = storedSources } = {}) {
  // Only a source the user switched off keeps its channels out; sources that
  // cannot be read block nothing.
  async function disabledSourceIds() {
    const sources = await listSources().catch(() => []);
    return new Set(sources.filter((source) => source?.enabled === false).map((source) => source.id));
  }

  async function groupMembers(streamId) {
    const own = await query('SELECT group_id FROM failover_group_members WHERE stream_id = ? LIMIT 1', [streamId]);
    if (own.length === 0) return null;
    return query(
      'SELECT stream_id, priority FROM failover_group_members WHERE group_id = ? ORDER BY priority, id',
      [own[0].group_id],
    );
  }

  async function channelsById(ids) {
    if (ids.length === 0) return new Map();
    const rows = await query(`SELECT * FROM channels WHERE stream_id IN (${ids.map(() => '?').join(', ')})`, ids);
    return new Map(rows.map((row) => [row.stream_id, row]));
  }

  /** The usable channels after `streamId` in its group, in group order. */
  async function getFailoverCandidates(streamId) {
    if (!streamId) return [];
    const members = await groupMembers(streamId);
    // Channels in no group would get the sports team links here; there are none yet.
    if (!members) return [];
    const index = members.findIndex((member) => member.stream_id === streamId);
    const later = members.slice(index + 1).map((member) => member.stream_id);
    const [channels, disabled] = await Promise.all([channelsById(later), disabledSourceIds()]);
    return later
      .map((id) => channels.get(id))
      .filter((channel) => channel && isEnabledChannel(channel) && !disabled.has(channel.source_id));
  }

  /** The channel of the group's priority-0 member, or null. */
  async function getFailoverPrimary(streamId) {
    if (!streamId) return null;
    const members = await groupMembers(streamId);
    const primary = members?.find((member) => Number(member.priority) === 0);
    if (!primary) return null;
    const [channels, disabled] = await Promise.all([channelsById([primary.stream_id]), disabledSourceIds()]);
    const channel = channels.get(primary.stream_id);
    return channel && !disabled.has(channel.source_id) ? channel : null;
  }

  return { getFailoverCandidates, getFailoverPrimary };
}

const library = createFailover();
export const { getFailoverCandidates, getFailoverPrimary } = library;
