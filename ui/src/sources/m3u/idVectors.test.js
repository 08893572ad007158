import { existsSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { djb2Base36, m3uAttr, makeM3uCategoryId, makeM3uChannelId, xtreamStreamIdFromUrl } from './ids.js';

// The native playlist sync exports its id builders' vectors; the page's
// builders must give the same ids for the same input.
const VECTORS = join(dirname(fileURLToPath(import.meta.url)), '../../../../tests/fixtures/sync_id_vectors.json');
const present = existsSync(VECTORS);

const pick = (record, names) => {
  for (const name of names) if (record[name] !== undefined) return record[name];
  return undefined;
};
const EXPECTED = ['expected', 'output', 'result', 'id', 'hash', 'value'];

// Each builder: how to read its arguments from a vector and how to run it.
const BUILDERS = {
  djb2_base36: {
    names: ['djb2_base36', 'djb2Base36', 'hash'],
    run: (v) => djb2Base36(pick(v, ['input', 'text'])),
  },
  m3u_attr: {
    names: ['m3u_attr', 'm3uAttr', 'attr'],
    run: (v) => m3uAttr(pick(v, ['line', 'input']), pick(v, ['aliases', 'names'])),
  },
  m3u_category_id: {
    names: ['m3u_category_id', 'makeM3uCategoryId', 'category_id'],
    run: (v) => makeM3uCategoryId(pick(v, ['source_id', 'sourceId']), pick(v, ['group', 'group_title', 'groupTitle', 'title', 'input'])),
  },
  m3u_channel_id: {
    names: ['m3u_channel_id', 'makeM3uChannelId', 'channel_id'],
    run: (v, used) =>
      makeM3uChannelId(
        pick(v, ['source_id', 'sourceId']),
        pick(v, ['tvg_id', 'tvgId']) ?? '',
        pick(v, ['url', 'URL']),
        used ?? new Set(pick(v, ['used', 'used_ids', 'usedIds']) ?? []),
      ),
  },
  xtream_stream_id_from_url: {
    names: ['xtream_stream_id_from_url', 'xtreamStreamIdFromUrl', 'xtream_stream_id'],
    run: (v) => xtreamStreamIdFromUrl(pick(v, ['url', 'input'])),
  },
};

function builderNamed(name) {
  return Object.values(BUILDERS).find((builder) => builder.names.includes(name));
}

// Vectors come either grouped by builder ({name: [cases]}) or as one list of
// {fn, args, expected}; a channel-id case may hold a sequence of entries that
// share one set of used ids.
function checks(document) {
  const list = [];
  const addCase = (builder, vector, label) => {
    const entries = pick(vector, ['entries', 'sequence', 'steps']);
    if (Array.isArray(entries)) {
      const used = new Set();
      const sourceId = pick(vector, ['source_id', 'sourceId']);
      entries.forEach((entry, i) => {
        list.push({ label: `${label}[${i}]`, run: () => builder.run({ source_id: sourceId, ...entry }, used), expected: pick(entry, EXPECTED) });
      });
      return;
    }
    const args = pick(vector, ['args', 'arguments']);
    const record = Array.isArray(args) ? positional(builder, args) : vector;
    list.push({ label, run: () => builder.run(record), expected: pick(vector, EXPECTED) });
  };
  const grouped = Array.isArray(document) ? null : document;
  const flat = Array.isArray(document) ? document : pick(document, ['cases', 'vectors']);
  if (Array.isArray(flat)) {
    flat.forEach((vector, i) => {
      const builder = builderNamed(pick(vector, ['fn', 'function', 'name', 'builder']));
      if (builder) addCase(builder, vector, `case ${i}`);
    });
  } else {
    for (const [name, vectors] of Object.entries(grouped)) {
      const builder = builderNamed(name);
      if (!builder || !Array.isArray(vectors)) continue;
      vectors.forEach((vector, i) => addCase(builder, vector, `${name}[${i}]`));
    }
  }
  return list;
}

function positional(builder, args) {
  switch (builder) {
    case BUILDERS.djb2_base36:
      return { input: args[0] };
    case BUILDERS.m3u_attr:
      return { line: args[0], aliases: args[1] };
    case BUILDERS.m3u_category_id:
      return { source_id: args[0], group: args[1] };
    case BUILDERS.m3u_channel_id:
      return { source_id: args[0], tvg_id: args[1], url: args[2], used: args[3] ?? [] };
    default:
      return { url: args[0] };
  }
}

const TITLE = present
  ? 'give the native ids for every vector'
  : 'give the native ids for every vector (SKIPPED: tests/fixtures/sync_id_vectors.json is missing; the native sync exports it)';
if (!present) console.warn(`[id vectors] ${VECTORS} is missing: the page id builders are not checked against the native ones`);

describe('id builders against the native vectors', () => {
  it.skipIf(!present)(TITLE, () => {
    const all = checks(JSON.parse(readFileSync(VECTORS, 'utf8')));
    expect(all.length, 'no vector in a known layout was found').toBeGreaterThan(0);
    const mismatches = all
      .map((check) => ({ ...check, actual: check.run() }))
      .filter((check) => check.actual !== (check.expected ?? null))
      .map((check) => `${check.label}: expected ${JSON.stringify(check.expected)}, got ${JSON.stringify(check.actual)}`);
    expect(mismatches).toEqual([]);
  });
});
