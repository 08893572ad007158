// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';
import { DbEvents, dbEvents, withSyncGate } from './events.js';
import { Mutex } from './mutex.js';

describe('dbEvents', () => {
  it('calls table listeners and all-table listeners in subscription order, until released', () => {
    const events = new DbEvents();
    const seen = [];
    const releaseAll = events.subscribe((e) => seen.push(`all:${e.tableName}:${e.type}`));
    events.subscribe('channels', (e) => seen.push(`channels:${e.type}`));
    events.subscribe('programs', (e) => seen.push(`programs:${e.type}`));

    events.notify('channels', 'add');
    releaseAll();
    events.notify('channels', 'delete');

    expect(seen).toEqual(['all:channels:add', 'channels:add', 'channels:delete']);
  });

  it('keeps telling the other listeners when one throws', () => {
    const events = new DbEvents();
    const later = vi.fn();
    events.subscribe(() => {
      throw new Error('view broke');
    });
    events.subscribe(later);

    expect(() => events.notify('channels', 'update')).not.toThrow();
    expect(later).toHaveBeenCalledOnce();
  });

  it('holds notices while gates are open and releases one update per table when the outer gate closes', () => {
    const events = new DbEvents();
    const seen = [];
    events.subscribe((e) => seen.push([e.tableName, e.type]));

    events.openSyncGate();
    events.openSyncGate();
    events.notify('channels', 'add');
    events.notify('categories', 'delete');
    events.notify('channels', 'clear');
    events.closeSyncGate();
    expect(seen).toEqual([]);

    events.closeSyncGate();
    expect(seen).toEqual([
      ['channels', 'update'],
      ['categories', 'update'],
    ]);

    events.closeSyncGate(); // an extra close stays at depth 0
    events.notify('programs', 'add');
    expect(seen.at(-1)).toEqual(['programs', 'add']);
  });

  it('withSyncGate closes its gate when the work fails, and answers the work result', async () => {
    const seen = [];
    const release = dbEvents.subscribe('vodMovies', (e) => seen.push(e.type));
    try {
      await expect(
        withSyncGate(async () => {
          dbEvents.notify('vodMovies', 'add');
          throw new Error('sync failed');
        }),
      ).rejects.toThrow('sync failed');
      expect(dbEvents.gateDepth).toBe(0);
      expect(seen).toEqual(['update']);

      await expect(withSyncGate(async () => withSyncGate(async () => 42))).resolves.toBe(42);
    } finally {
      release();
    }
  });
});

describe('Mutex', () => {
  it('runs queued work one at a time in call order and goes on after a failure', async () => {
    const mutex = new Mutex();
    const order = [];
    const slow = mutex.run(async () => {
      order.push('a:start');
      await new Promise((resolve) => setTimeout(resolve, 5));
      order.push('a:end');
      return 'a';
    });
    const failing = mutex.run(async () => {
      order.push('b');
      throw new Error('b failed');
    });
    const last = mutex.run(() => order.push('c'));

    await expect(slow).resolves.toBe('a');
    await expect(failing).rejects.toThrow('b failed');
    await last;
    expect(order).toEqual(['a:start', 'a:end', 'b', 'c']);
  });
});
