import { describe, expect, it } from 'vitest';
import { openLibrary } from '../../test/libraryHarness.js';
import { groupByDay, loadChannelSchedule, scheduleRows, stickyHeader } from './scheduleData.js';

const MIN = 60_000;
const DAY = 86_400_000;
const NOW = Date.parse('2026-03-01T12:00:00.000Z');
const iso = (ms) => new Date(ms).toISOString();

async function libraryWith(programs) {
  const { db, file } = await openLibrary();
  const values = programs.map(([id, start, end, stream = 's1']) => `('${id}', '${stream}', '${id}', NULL, '${iso(start)}', '${iso(end)}', 'src')`);
  for (let i = 0; i < values.length; i += 500) {
    file.exec(`INSERT INTO programs (id, stream_id, title, description, start, "end", source_id) VALUES ${values.slice(i, i + 500).join(', ')}`);
  }
  return (streamId) => loadChannelSchedule(streamId, NOW, (sql, args) => db.query(sql, args));
}

describe('the stored schedule of one channel', () => {
  it('reads from 45 days back to 14 days ahead, for that channel only, by start', async () => {
    const load = await libraryWith([
      ['started-50-days-back', NOW - 50 * DAY, NOW - 50 * DAY + 60 * MIN],
      ['ends-44-days-back', NOW - 44 * DAY - 60 * MIN, NOW - 44 * DAY],
      ['in-13-days', NOW + 13 * DAY, NOW + 13 * DAY + 60 * MIN],
      ['in-15-days', NOW + 15 * DAY, NOW + 15 * DAY + 60 * MIN],
      ['running', NOW - 30 * MIN, NOW + 30 * MIN],
      ['other-channel', NOW - 30 * MIN, NOW + 30 * MIN, 's2'],
    ]);
    expect((await load('s1')).map((p) => p.id)).toEqual(['ends-44-days-back', 'running', 'in-13-days']);
  });

  // Programmes of `minutes` each back to back; the one at `running` starts 1 minute before now.
  it.each([
    ['a long past keeps 1,000 before the running one and all of the rest', 20, 2_400, 1_400, 2_999],
    ['a long future keeps 2,000 from the first stored one', 5, 100, 0, 1_999],
  ])('of 3,000 programmes, %s', async (_, minutes, running, first, last) => {
    const start = (i) => NOW - MIN + (i - running) * minutes * MIN;
    const load = await libraryWith(Array.from({ length: 3_000 }, (_, i) => [`p${i}`, start(i), start(i + 1)]));
    const ids = (await load('s1')).map((p) => p.id);
    expect(ids).toContain(`p${running}`);
    expect([ids[0], ids.at(-1), ids.length]).toEqual([`p${first}`, `p${last}`, last - first + 1]);
  });

  it('gives no programme a second time when one starts exactly now', async () => {
    const load = await libraryWith([['a', NOW - 60 * MIN, NOW], ['b', NOW, NOW + 60 * MIN], ['c', NOW + 60 * MIN, NOW + 120 * MIN]]);
    expect((await load('s1')).map((p) => p.id)).toEqual(['a', 'b', 'c']);
  });
});

const at = (day, hour) => new Date(2026, 2, day, hour).getTime();
const prog = (id, start, extra = {}) => ({ id, title: id, start: iso(start), end: iso(start + 60 * MIN), ...extra });

describe('the list rows', () => {
  const groups = groupByDay([
    prog('news', at(1, 9)), prog('film', at(1, 21), { description: 'A NEWS special' }),
    prog('quiz', at(2, 9), { subtitle: 'Final' }), prog('late', at(2, 23)),
  ]);
  const shown = (rows) => rows.map((row) => (row.kind === 'day' ? `[${row.count}]` : row.program.id));
  it.each([
    ['every day with a header counting its programmes', 'all', '', ['[2]', 'news', 'film', '[2]', 'quiz', 'late']],
    ['one day without headers', groups[1].key, '', ['quiz', 'late']],
    ['a search over title and description, ignoring case', 'all', ' news ', ['[2]', 'news', 'film']],
    ['a search over subtitles within a day', groups[1].key, 'final', ['quiz']],
    ['a search that finds nothing', groups[0].key, 'final', []],
  ])('%s', (_, day, search, expected) => {
    expect(shown(scheduleRows(groups, day, search))).toEqual(expected);
  });
});

describe('the sticky day header', () => {
  // Rows: day A (0), two programmes, day B (3), one programme; 48 px headers, 62 px cards.
  const rows = [
    { kind: 'day', day: 'A' }, { kind: 'program', day: 'A' }, { kind: 'program', day: 'A' },
    { kind: 'day', day: 'B' }, { kind: 'program', day: 'B' },
  ];
  const items = [[0, 0, 48], [1, 48, 62], [2, 110, 62], [3, 172, 48], [4, 220, 62]].map(([index, start, size]) => ({ index, start, size }));
  it.each([
    ['at the top it covers the first header', 0, 'A', 0, 0],
    ['within a day it shows that day', 60, 'A', 0, null],
    ['the next header 30 px below pushes it up by 14 px', 142, 'A', 14, null],
    ['the next header at the top replaces it', 172, 'B', 0, 3],
  ])('%s', (_, scrollTop, day, push, hiddenIndex) => {
    const sticky = stickyHeader(rows, items, scrollTop);
    expect([sticky.header.day, sticky.push, sticky.hiddenIndex]).toEqual([day, push, hiddenIndex]);
  });
});
