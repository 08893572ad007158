import { describe, expect, it } from 'vitest';
import { alignOverriddenChannelPrograms, BUSY_ATTEMPTS, createAlignmentQueue } from './alignment.js';
import { openSyncFixture, rowsOf, writeChannels } from './testing.js';

const now = Date.now();
const at = (minutes) => new Date(now + minutes * 60_000).toISOString();

/**
 * Source s1: guide channels "id" (guide id news.tv) and "nm" (named news.tv),
 * "own" (guide id news.tv, but with an override of its own), "old" (guide id
 * old.tv, whose programmes ended two hours ago). Targets: t (-> news.tv),
 * t2 (-> old.tv), pinned (-> news.tv, pinned to a live global link), lost
 * (-> news.tv, pinned to a link that is gone).
 */
async function fixture() {
  const fx = await openSyncFixture({ sources: [{ id: 's1' }], settings: { globalEpgLinks: [{ id: 'L1' }] } });
  const ch = (id, extra) => ({ stream_id: id, source_id: 's1', name: id, ...extra });
  writeChannels(fx.file, [
    ch('id', { epg_channel_id: 'news.tv' }), ch('nm', { name: 'news.tv' }), ch('own', { epg_channel_id: 'news.tv' }),
    ch('old', { epg_channel_id: 'old.tv' }), ch('t'), ch('t2'), ch('pinned'), ch('lost'),
  ]);
  fx.file.execute(`INSERT INTO epg_channel_overrides (stream_id, epg_channel_id, epg_source_id) VALUES
    ('t', 'news.tv', NULL), ('t2', 'old.tv', NULL), ('own', 'other.tv', NULL),
    ('pinned', 'news.tv', 'global_epg_L1'), ('lost', 'news.tv', 'global_epg_gone')`);
  const program = (id, stream, start, end, title = id) => fx.file.execute(
    'INSERT INTO programs (id, stream_id, title, start, "end", source_id) VALUES (?, ?, ?, ?, ?, ?)',
    [id, stream, title, at(start), at(end), 's1']);
  program('p-id-1', 'id', -30, 30, 'Morning');
  program('p-nm-1', 'nm', -30, 30, 'Morning (by name)');
  program('p-nm-2', 'nm', 30, 90, 'Noon');
  program('p-own', 'own', -30, 30, 'Not a source');
  program('p-old', 'old', -180, -120, 'Long gone');
  for (const target of ['t', 't2', 'pinned', 'lost']) program(`stale-${target}`, target, -30, 30, 'Stale');
  return fx;
}

const programsOf = (fx, stream) => rowsOf(fx.file, 'SELECT title, start FROM programs WHERE stream_id = ? ORDER BY start, title', [stream]);

describe('guide alignment of overridden channels', () => {
  it('copies current programmes by id and by name, one per start time, honouring pins, own overrides and the cut-off', async () => {
    const fx = await fixture();
    await alignOverriddenChannelPrograms(fx.ctx, 's1');
    expect(programsOf(fx, 't').map((p) => p.start)).toEqual([at(-30), at(30)]);
    expect(programsOf(fx, 't').map((p) => p.title)).not.toContain('Not a source');
    expect(programsOf(fx, 't').map((p) => p.title)).not.toContain('Stale');
    expect(programsOf(fx, 'lost')).toEqual(programsOf(fx, 't'));
    expect(programsOf(fx, 'pinned').map((p) => p.title)).toEqual(['Stale']);
    expect(programsOf(fx, 't2').map((p) => p.title)).toEqual(['Stale']);
    expect(rowsOf(fx.file, "SELECT id, source_id FROM programs WHERE stream_id = 't' ORDER BY start")[0]).toEqual({
      id: `t_${Math.floor(Date.parse(at(-30)) / 1000) * 1000}`, source_id: 's1',
    });
    expect(fx.notices.slice(-2)).toEqual(['programs:clear', 'programs:add']);
  });

  it('waits out a held lock and undoes the delete when an insert fails', async () => {
    const fx = await fixture();
    const real = fx.ctx.db;
    let locked = 3;
    let failInsert = false;
    const sleeps = [];
    fx.ctx.sleep = async (ms) => { sleeps.push(ms); };
    fx.ctx.db = {
      query: (sql, values) => real.query(sql, values),
      checkpoint: (mode) => real.checkpoint(mode),
      transaction: (mode, tables, work) => {
        if (locked > 0) {
          locked -= 1;
          return Promise.reject(new Error('database is locked'));
        }
        return real.transaction(mode, tables, work);
      },
      execute: (sql, values) => {
        if (failInsert && sql.includes('sc.name = o.epg_channel_id') && sql.startsWith('INSERT')) {
          return Promise.reject(new Error('NOT NULL constraint failed: programs.title'));
        }
        return real.execute(sql, values);
      },
    };
    await alignOverriddenChannelPrograms(fx.ctx, 's1');
    expect(sleeps).toEqual([150, 150, 150]);
    expect(programsOf(fx, 't')).toHaveLength(2);

    const before = rowsOf(fx.file, 'SELECT * FROM programs ORDER BY id');
    fx.file.execute("INSERT INTO programs (id, stream_id, title, start, \"end\", source_id) VALUES ('p-id-2', 'id', 'Later', ?, ?, 's1')", [at(90), at(150)]);
    failInsert = true;
    await alignOverriddenChannelPrograms(fx.ctx, 's1');
    expect(rowsOf(fx.file, "SELECT * FROM programs WHERE id <> 'p-id-2' ORDER BY id")).toEqual(before);
  });

  it('gives up after 15 busy answers, and skips sources without overrides', async () => {
    const fx = await fixture();
    let attempts = 0;
    const real = fx.ctx.db;
    fx.ctx.db = { ...real, query: (sql, values) => real.query(sql, values), execute: (s, v) => real.execute(s, v),
      transaction: () => { attempts += 1; return Promise.reject(new Error('code: 5 busy')); } };
    await alignOverriddenChannelPrograms(fx.ctx, 's1');
    expect(attempts).toBe(BUSY_ATTEMPTS);
    fx.ctx.db = real;
    await alignOverriddenChannelPrograms(fx.ctx, 'nobody');
    expect(programsOf(fx, 't').map((p) => p.title)).toEqual(['Stale']);
  });
});

describe('the alignment queue', () => {
  it('runs at most two at once and calls the waiter once all are done', async () => {
    const running = [];
    let peak = 0;
    const releases = [];
    const queue = createAlignmentQueue((id) => new Promise((resolve) => {
      running.push(id);
      peak = Math.max(peak, running.length);
      releases.push(() => { running.splice(running.indexOf(id), 1); resolve(); });
    }));
    for (const id of ['a', 'b', 'c', 'd', 'e']) queue.enqueue(id);
    let idle = false;
    queue.idle().then(() => { idle = true; });
    const tick = () => new Promise((resolve) => setTimeout(resolve, 0));
    for (let round = 0; round < 5; round += 1) {
      await tick();
      expect(running.length).toBe(round < 4 ? 2 : 1);
      releases.shift()();
    }
    await tick();
    expect(peak).toBe(2);
    expect(running).toEqual([]);
    expect(idle).toBe(true);
  });
});
