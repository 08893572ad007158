import { describe, expect, it } from 'vitest';
import { openLibrary } from '../test/libraryHarness.js';
import { createFailover } from './failover.js';

const CHANNELS = [
  ['a', 's1', 1], ['b', 's1', 1], ['c', 's2', 1], ['off', 's1', 0], ['d', 'gone', 1], ['e', 's1', 1], ['lone', 's1', 1],
];
// Group g1 in priority order: a (0), b (1), off (1, later row), c (2), missing (3), d (4), e (5).
const MEMBERS = [['g1', 'b', 1], ['g1', 'a', 0], ['g1', 'off', 1], ['g1', 'c', 2], ['g1', 'missing', 3], ['g1', 'd', 4], ['g1', 'e', 5]];

async function setup({ sources = [{ id: 's1', enabled: true }, { id: 's2', enabled: true }, { id: 'gone', enabled: false }] } = {}) {
  const { file, db } = await openLibrary();
  for (const [id, source, enabled] of CHANNELS) {
    file.run('INSERT INTO channels (stream_id, source_id, name, enabled) VALUES (?, ?, ?, ?)', [id, source, id.toUpperCase(), enabled]);
  }
  file.run("INSERT INTO failover_groups (group_id, name, created_at) VALUES ('g1', 'G', 1), ('g2', 'Solo', 1)");
  for (const [group, id, priority] of MEMBERS) {
    file.run('INSERT INTO failover_group_members (group_id, stream_id, priority) VALUES (?, ?, ?)', [group, id, priority]);
  }
  return createFailover({ query: (sql, values) => db.query(sql, values), listSources: async () => sources });
}

const ids = (channels) => channels.map((channel) => channel.stream_id);

describe('failover groups', () => {
  it('answers the usable members after a stream, in priority then row order', async () => {
    const failover = await setup();
    const cases = [
      ['a', ['b', 'c', 'e']],
      ['b', ['c', 'e']],
      ['c', ['e']],
      ['e', []],
      ['lone', []],
      ['unknown', []],
    ];
    for (const [stream, expected] of cases) {
      expect(ids(await failover.getFailoverCandidates(stream)), stream).toEqual(expected);
    }
  });

  it('answers the priority-0 member as primary while its source is enabled', async () => {
    const failover = await setup();
    expect((await failover.getFailoverPrimary('c'))?.stream_id).toBe('a');
    expect(await failover.getFailoverPrimary('lone')).toBeNull();
    const primaryOff = await setup({ sources: [{ id: 's1', enabled: false }, { id: 's2', enabled: true }] });
    expect(await primaryOff.getFailoverPrimary('c')).toBeNull();
    expect(ids(await primaryOff.getFailoverCandidates('a'))).toEqual(['c', 'd']);
  });
});
