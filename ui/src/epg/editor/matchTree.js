// The Matches tab's data: every overridden channel grouped by source and
// category, with its feed lock, flattened into the rows of one list.

import { GLOBAL_FEED_PREFIX } from '../epgContext.js';

export const NONE_KEY = '__none__';

/** "none", "own" (pinned to its own source) or "elsewhere" (another source or a global EPG link). */
export function feedLockState(row) {
  const feed = String(row?.feedRef ?? '').trim();
  if (!feed) return 'none';
  if (feed.startsWith(GLOBAL_FEED_PREFIX)) return 'elsewhere';
  return feed === String(row?.sourceId ?? '') ? 'own' : 'elsewhere';
}

const passesLock = (row, filter) => {
  if (filter === 'locked') return feedLockState(row) !== 'none';
  if (filter === 'elsewhere') return feedLockState(row) === 'elsewhere';
  return true;
};

function tally(channels) {
  let locked = 0;
  let elsewhere = 0;
  const releaseIds = [];
  for (const row of channels) {
    const state = feedLockState(row);
    if (state !== 'none') locked += 1;
    if (state === 'elsewhere') elsewhere += 1;
    if (String(row.feedRef ?? '').trim()) releaseIds.push(row.streamId);
  }
  return { locked, elsewhere, releaseIds };
}

/**
 * The source groups of the rows passing the lock filter and the search text.
 * `labels`: { source(id), feed(ref), noCategory }; `categories`: stream id ->
 * sorted category names. A channel is listed under each of its categories
 * and counted once in its source.
 */
export function groupMatches({ rows, search = '', lockFilter = 'all', labels, categories = new Map(), compare }) {
  const order = compare ?? ((a, b) => a.localeCompare(b));
  const byName = (a, b) => order(a.channelName ?? '', b.channelName ?? '');
  const needle = search.trim().toLowerCase();
  const groups = new Map();
  for (const row of rows) {
    if (!passesLock(row, lockFilter)) continue;
    const names = categories.get(row.streamId) ?? [];
    const sourceLabel = labels.source(row.sourceId);
    if (needle) {
      const text = [row.channelName, row.epgChannelId ?? '', row.feedRef ? labels.feed(row.feedRef) : '', sourceLabel, ...names]
        .join(' ').toLowerCase();
      if (!text.includes(needle)) continue;
    }
    const key = `source:${row.sourceId ?? NONE_KEY}`;
    if (!groups.has(key)) groups.set(key, { key, sourceId: row.sourceId ?? null, label: sourceLabel, channels: [], nodes: new Map() });
    const group = groups.get(key);
    group.channels.push(row);
    for (const name of names.length ? names : [NONE_KEY]) {
      if (!group.nodes.has(name)) {
        group.nodes.set(name, {
          key: `${key}|${name}`, categoryKey: name, label: name === NONE_KEY ? labels.noCategory : name, channels: [],
        });
      }
      group.nodes.get(name).channels.push(row);
    }
  }
  return [...groups.values()]
    .map(({ nodes, ...group }) => ({
      ...group,
      channels: group.channels.sort(byName),
      ...tally(group.channels),
      categories: [...nodes.values()]
        .map((node) => ({ ...node, channels: node.channels.sort(byName), ...tally(node.channels) }))
        .sort((a, b) => order(a.label, b.label)),
    }))
    .sort((a, b) => order(a.label, b.label));
}

/** Every node key of the tree (for "Expand all"). */
export const allNodeKeys = (groups) => groups.flatMap((group) => [group.key, ...group.categories.map((node) => node.key)]);

/** The list rows in display order; every node counts as expanded while searching. */
export function flattenMatchTree(groups, expanded, searching = false) {
  const isOpen = (key) => searching || expanded.has(key);
  const rows = [];
  for (const group of groups) {
    const open = isOpen(group.key);
    rows.push({
      type: 'source', key: group.key, depth: 0, label: group.label, count: group.channels.length, locked: group.locked,
      elsewhere: group.elsewhere, expanded: open, releaseIds: group.releaseIds,
    });
    if (!open) continue;
    for (const node of group.categories) {
      const nodeOpen = isOpen(node.key);
      rows.push({
        type: 'category', key: node.key, depth: 1, label: node.label, count: node.channels.length, locked: node.locked,
        elsewhere: node.elsewhere, expanded: nodeOpen, releaseIds: node.releaseIds, sourceKey: group.key,
      });
      if (!nodeOpen) continue;
      for (const row of node.channels) {
        rows.push({
          type: 'channel', key: `${node.key}|${row.streamId}`, depth: 2, row, sourceKey: group.key, categoryKey: node.key,
        });
      }
    }
  }
  return rows;
}

/** Total, locked and locked-elsewhere figures of the tree. */
export const matchFigures = (groups) => groups.reduce((sum, group) => ({
  total: sum.total + group.channels.length,
  locked: sum.locked + group.locked,
  elsewhere: sum.elsewhere + group.elsewhere,
}), { total: 0, locked: 0, elsewhere: 0 });
