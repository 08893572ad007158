import { describe, expect, it } from 'vitest';
import { openLibrary } from '../../test/libraryHarness.js';
import { applyEpgShift, readEpgShift, refreshSource } from './sourceTools.js';

// A library with one source's meta row and a stored source list the test can read back.
async function setUp({ failUpdate = false, saveAnswer = { success: true } } = {}) {
  const { db, file } = await openLibrary();
  await db.execute('INSERT INTO sourcesMeta (source_id, epg_timeshift_hours) VALUES (?, ?)', ['s1', 1]);
  let stored = [{ id: 's1', name: 'Home', epg_timeshift_hours: 1 }];
  const saved = [];
  const notices = [];
  const services = {
    query: (sql, values) => db.query(sql, values),
    execute: (sql, values) => (failUpdate && sql.startsWith('UPDATE sourcesMeta')
      ? Promise.reject(new Error('database is locked')) : db.execute(sql, values)),
    notify: (table, kind) => notices.push(`${table}:${kind}`),
    readSources: async () => stored,
    saveSource: async (source) => {
      saved.push(source.epg_timeshift_hours);
      if (saveAnswer.success) stored = stored.map((s) => (s.id === source.id ? source : s));
      return saveAnswer;
    },
  };
  const meta = () => file.run("SELECT epg_timeshift_hours FROM sourcesMeta WHERE source_id = 's1'")[0].epg_timeshift_hours;
  return { services, meta, record: () => stored[0].epg_timeshift_hours, saved, notices };
}

describe('applyEpgShift', () => {
  it('writes the record and the library, then asks the programme views to read again', async () => {
    const { services, meta, record, notices } = await setUp();
    expect(await applyEpgShift(services, 's1', -3)).toEqual({ ok: true });
    expect([record(), meta(), await readEpgShift(services, 's1')]).toEqual([-3, -3, -3]);
    expect(notices).toEqual(['programs:update']);
  });

  it('puts the previous record back when the library refuses the value', async () => {
    const { services, meta, record, saved, notices } = await setUp({ failUpdate: true });
    const result = await applyEpgShift(services, 's1', 4);
    expect(result).toMatchObject({ ok: false, restored: true });
    expect(saved).toEqual([4, 1]);
    expect([record(), meta()]).toEqual([1, 1]);
    expect(notices).toEqual([]);
  });

  it.each([
    ['the record cannot be saved', { saveAnswer: { success: false, error: 'disk full' } }, 's1'],
    ['the source is not stored', {}, 'gone'],
  ])('leaves the library alone when %s', async (_, options, sourceId) => {
    const { services, meta, notices } = await setUp(options);
    expect((await applyEpgShift(services, sourceId, 5)).ok).toBe(false);
    expect(meta()).toBe(1);
    expect(notices).toEqual([]);
  });

  it('reads 0 for a source without a meta row', async () => {
    const { services } = await setUp();
    expect(await readEpgShift(services, 'other')).toBe(0);
  });
});

describe('refreshSource', () => {
  const texts = { starting: 'Starting...', updatingGlobalEpg: 'Updating global EPG...' };
  it.each([
    ['a successful sync applies the global links', { success: true }, true,
      ['Starting...', 'sync 50%', 'Updating global EPG...', 'global 1/1'], ['sync', 'global']],
    ['a failed sync ends the run', { success: false }, false, ['Starting...', 'sync 50%'], ['sync']],
  ])('%s', async (_, answer, ok, progress, steps) => {
    const { services } = await setUp();
    const calls = [];
    const shown = [];
    const result = await refreshSource({
      ...services,
      syncSource: async (source, onProgress) => { calls.push('sync'); onProgress('sync 50%'); return answer; },
      applyGlobalEpgToSource: async (source, channels, onProgress) => {
        calls.push('global');
        onProgress('global 1/1');
        throw new Error('feed down');
      },
    }, 's1', (text) => shown.push(text), texts);
    expect(result).toBe(ok);
    expect(shown).toEqual(progress);
    expect(calls).toEqual(steps);
  });
});
