// Ordering failover groups by measured quality: the best stream becomes the
// primary. Members are read by (priority, id), and the sort is stable, so
// members of equal quality (all unmeasured, say) keep their order and the
// primary stays the primary.

export const SORT_MODES = ['resolution', 'bitrate'];

function qualityText(row) {
  if (!row) return '';
  const parts = [];
  if (row.resolution_width && row.resolution_height) parts.push(`${row.resolution_width}×${row.resolution_height}`);
  if (row.fps) parts.push(`${row.fps} fps`);
  if (row.audio_channels) parts.push(row.audio_channels);
  const rate = row.video_bitrate_kbps || row.bitrate_kbps || 0;
  if (rate) parts.push(`${rate >= 10000 ? Math.round(rate / 1000) : (rate / 1000).toFixed(1)} Mbps`);
  return parts.join(' · ');
}

function measure(row) {
  return {
    pixels: (row?.resolution_width ?? 0) * (row?.resolution_height ?? 0),
    rate: row?.video_bitrate_kbps || row?.bitrate_kbps || 0,
  };
}

/** Negative when `a` is better than `b` in `mode`. */
export function compareQuality(a, b, mode) {
  const [first, second] = mode === 'bitrate' ? ['rate', 'pixels'] : ['pixels', 'rate'];
  return (b[first] - a[first]) || (b[second] - a[second]);
}

/**
 * A plan from member rows already in their stored order ({ stream_id, name,
 * ...}), grouped by `groupOf(row)` -> { key, label, ...extra }; each group's
 * channels best first, ties in stored order.
 */
export function sortPlanOf(members, metadata, mode, groupOf) {
  const byStream = new Map(metadata.map((row) => [row.stream_id, row]));
  const groups = new Map();
  for (const member of members) {
    const group = groupOf(member);
    if (!groups.has(group.key)) groups.set(group.key, { ...group, channels: [] });
    const row = byStream.get(member.stream_id);
    groups.get(group.key).channels.push({
      id: member.id, streamId: member.stream_id, name: member.name || member.stream_id,
      quality: qualityText(row), measured: measure(row),
    });
  }
  return [...groups.values()].map((group) => ({
    ...group,
    channels: group.channels
      .map((channel, index) => ({ channel, index }))
      .sort((a, b) => compareQuality(a.channel.measured, b.channel.measured, mode) || a.index - b.index)
      .map(({ channel }) => channel),
  }));
}

/**
 * The plan of every failover group of the library: [{ key, label, channels:
 * [{ id, streamId, name, quality }] }], each group's members best first.
 */
export async function buildFailoverSortPlan(query, mode) {
  const [members, metadata] = await Promise.all([
    query(`SELECT m.id, m.group_id, m.stream_id, c.name FROM failover_group_members m
      LEFT JOIN channels c ON c.stream_id = m.stream_id ORDER BY m.group_id, m.priority, m.id`),
    query('SELECT * FROM channelMetadata'),
  ]);
  return sortPlanOf(members, metadata, mode, (member) => ({ key: member.group_id, label: member.group_id }));
}

/** The priority writes of a plan: position in its group, from 0. */
export const planPriorities = (plan) =>
  plan.flatMap((group) => group.channels.map((channel, priority) => ({ id: channel.id, priority })));
