import { beforeEach, describe, expect, it, vi } from 'vitest';
import { openLibrary } from '../test/libraryHarness.js';
import {
  findCurrentProgram, findNextProgram, getCurrentProgram, getNextProgram, queryAllPrograms, queryProgramsInWindow,
} from './programs.js';

const H = 3_600_000;
const NOW = Date.parse('2026-03-01T12:00:00.000Z');
const at = (ms) => new Date(ms).toISOString();
const program = (id, start, end, extra = {}) => ({ id, stream_id: 's1', title: id, start: at(start), end: at(end), ...extra });

describe('current and next programme', () => {
  it.each([
    ['the later of two overlapping running programmes', [program('a', NOW - 2 * H, NOW + H), program('b', NOW - H, NOW + 2 * H)], 'b'],
    ['equal starts give the first', [program('a', NOW - H, NOW + H), program('b', NOW - H, NOW + 2 * H)], 'a'],
    ['a programme ending exactly now is not current', [program('a', NOW - H, NOW)], null],
    ['a programme starting exactly now is current', [program('a', NOW, NOW + H)], 'a'],
    ['unparsable times are skipped', [{ id: 'x', start: 'soon', end: 'later' }], null],
  ])('%s', (_name, list, expected) => {
    expect(findCurrentProgram(list, NOW)?.id ?? null).toBe(expected);
  });

  it('finds the next programme after a gap, also when nothing runs', () => {
    const list = [program('past', NOW - 2 * H, NOW - H), program('late', NOW + 3 * H, NOW + 4 * H), program('soon', NOW + H, NOW + 2 * H)];
    expect(findNextProgram(list, NOW).id).toBe('soon');
  });
});

async function seeded() {
  const { db } = await openLibrary();
  const query = db.query.bind(db);
  const insert = (row) => db.execute(
    'INSERT INTO programs (id, stream_id, title, description, start, "end", source_id) VALUES (?, ?, ?, ?, ?, ?, ?)',
    [row.id, row.stream_id, row.title, row.description ?? null, row.start, row.end, row.source_id ?? 'src'],
  );
  return { db, query, insert };
}

describe('programme queries on the library', () => {
  let lib;
  beforeEach(async () => { lib = await seeded(); });

  it('answers the current and next programme of a stream from the bounded window', async () => {
    await lib.insert(program('now', NOW - H, NOW + H));
    await lib.insert(program('next', NOW + 2 * H, NOW + 3 * H));
    await lib.insert(program('far', NOW + 10 * 24 * H, NOW + 10 * 24 * H + H));
    expect((await getCurrentProgram('s1', NOW, lib.query)).id).toBe('now');
    expect((await getNextProgram('s1', NOW, lib.query)).id).toBe('next');
    expect(await getCurrentProgram(null, NOW, lib.query)).toBeNull();
  });

  it('reads a window in statements of at most 500 ids, sorted by start, reusing the map of the same window', async () => {
    await lib.insert(program('b', NOW + H, NOW + 2 * H));
    await lib.insert(program('a', NOW - H, NOW + H));
    await lib.insert({ ...program('out', NOW + 20 * H, NOW + 21 * H) });
    const ids = ['s1', ...Array.from({ length: 500 }, (_, i) => `x${i}`)];
    const query = vi.fn(lib.query);
    const first = await queryProgramsInWindow(ids, new Date(NOW - 2 * H), new Date(NOW + 9 * H), null, query);
    expect(query).toHaveBeenCalledTimes(2);
    expect(first.map.get('s1').map((p) => p.id)).toEqual(['a', 'b']);
    expect(first.map.get('x499')).toEqual([]);

    // The same window reads only the streams it has not read yet.
    query.mockClear();
    const again = await queryProgramsInWindow(['s1', 'other'], new Date(NOW - 2 * H), new Date(NOW + 9 * H), first, query);
    expect(query).toHaveBeenCalledTimes(1);
    expect(query.mock.calls[0][1].slice(0, -2)).toEqual(['other']);
    expect(again.map.get('s1')).toBe(first.map.get('s1'));
    const moved = await queryProgramsInWindow(['other'], new Date(NOW - H), new Date(NOW + 9 * H), again, query);
    expect(moved.map.has('s1')).toBe(false);
    expect(query.mock.calls[1][1].slice(0, -2)).toEqual(['other']);
  });

  it('keeps at most 2,000 streams, dropping streams not asked for first', async () => {
    const window = [new Date(NOW - H), new Date(NOW + H)];
    const none = async () => [];
    const old = await queryProgramsInWindow(Array.from({ length: 1990 }, (_, i) => `old${i}`), ...window, null, none);
    const next = await queryProgramsInWindow(Array.from({ length: 20 }, (_, i) => `new${i}`), ...window, old, none);
    expect(next.map.size).toBe(2000);
    expect(next.map.has('new19')).toBe(true);
    expect(next.map.has('old0')).toBe(false);
    expect(next.map.has('old1989')).toBe(true);
  });

  it('applies the source shift plus the channel shift', async () => {
    await lib.db.execute('INSERT INTO sourcesMeta (source_id, epg_timeshift_hours) VALUES (?, ?)', ['src', 2]);
    await lib.db.execute('INSERT INTO epg_channel_overrides (stream_id, timeshift_hours) VALUES (?, ?)', ['s1', 0.5]);
    await lib.insert(program('a', NOW, NOW + H));
    const { map } = await queryProgramsInWindow(['s1'], new Date(NOW), new Date(NOW + 4 * H), null, lib.query);
    const [shifted] = map.get('s1');
    expect(Date.parse(shifted.start)).toBe(NOW + 2.5 * H);
    expect(Date.parse(shifted.raw_start)).toBe(NOW);
  });

  it('reads every programme of the streams, with compressed descriptions decoded', async () => {
    await lib.insert(program('a', NOW, NOW + H, { description: 'COMPRESSED:short' }));
    const map = await queryAllPrograms(['s1', 'none'], lib.query);
    expect(map.get('s1')[0].description).toBe('short');
    expect(map.get('none')).toEqual([]);
  });
});
