import { useEffect, useState } from 'react';
import { db } from '../../library/index.js';
import { readSources } from '../../epg/index.js';

// Streams that are no channel of a source: on-demand items and recordings.
export const isChannelStream = (streamId) => Boolean(streamId) && streamId !== 'vod'
  && !String(streamId).startsWith('recording_');

/** The group a stream belongs to, with the group's name (null when the group row is gone), or null. */
export async function findGroupOf(streamId) {
  const rows = await db.query(
    `SELECT m.group_id AS group_id, g.name AS name FROM failover_group_members m
     LEFT JOIN failover_groups g ON g.group_id = m.group_id WHERE m.stream_id = ? LIMIT 1`,
    [streamId],
  );
  return rows[0] ? { groupId: rows[0].group_id, name: rows[0].name ?? null } : null;
}

/** The library's row of a channel, or null. */
export async function readChannelRow(streamId) {
  const rows = await db.query('SELECT * FROM channels WHERE stream_id = ? LIMIT 1', [streamId]);
  return rows[0] ?? null;
}

/** The rows of these channels by stream id. */
export async function readChannelRows(streamIds) {
  if (streamIds.length === 0) return new Map();
  const rows = await db.query('SELECT * FROM channels WHERE stream_id IN (SELECT value FROM json_each(?))',
    [JSON.stringify(streamIds.map(String))]);
  return new Map(rows.map((row) => [String(row.stream_id), row]));
}

/** Source names by id, read once while `active`. */
export function useSourceNames(active) {
  const [names, setNames] = useState(() => new Map());
  useEffect(() => {
    if (!active) return undefined;
    let live = true;
    Promise.resolve().then(readSources).catch(() => null).then((sources) => {
      if (live && Array.isArray(sources)) setNames(new Map(sources.map((source) => [String(source.id), source.name || ''])));
    });
    return () => { live = false; };
  }, [active]);
  return names;
}

/** Shown names (alias, else name) of these categories, by id. */
export async function readCategoryNames(categoryIds) {
  if (categoryIds.length === 0) return new Map();
  const rows = await db.query(
    'SELECT category_id, category_name, alias FROM categories WHERE category_id IN (SELECT value FROM json_each(?))',
    [JSON.stringify(categoryIds.map(String))],
  );
  return new Map(rows.map((row) => [String(row.category_id), row.alias || row.category_name || '']));
}
