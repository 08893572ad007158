import { describe, expect, it } from 'vitest';
import { DbEvents } from './events.js';
import { createBulkWriter } from './bulkWriter.js';

function setup(answers = {}) {
  const calls = [];
  const notices = [];
  const events = new DbEvents();
  events.subscribe((event) => notices.push(`${event.tableName}:${event.type}`));
  const invoke = async (cmd, args) => {
    calls.push({ cmd, args });
    if (cmd in answers) {
      const answer = answers[cmd];
      if (answer instanceof Error) throw answer;
      return answer;
    }
    return { inserted: 1, updated: 1, deleted: 0, duration_ms: 3 };
  };
  return { writer: createBulkWriter({ invoke, events }), calls, notices, events };
}

describe('bulkWriter', () => {
  it('normalises channel, category and VOD rows for the native readers', async () => {
    const { writer, calls } = setup();
    await writer.upsertChannels([{ stream_id: 'a', category_ids: ['c1', 'c2'] }, { stream_id: 'b', is_favorite: true, enabled: false }]);
    await writer.upsertCategories([{ category_id: 'c1', filter_words: ['x'] }]);
    await writer.upsertMovies([{ stream_id: 'm', category_ids: ['v'] }]);
    expect(calls[0]).toEqual({
      cmd: 'bulk_upsert_channels',
      args: {
        channels: [
          { stream_id: 'a', category_ids: '["c1","c2"]', is_favorite: false, enabled: true, is_adult: false },
          { stream_id: 'b', is_favorite: true, enabled: false, is_adult: false, category_ids: undefined },
        ],
      },
    });
    expect(calls[1].args.categories[0].filter_words).toBe('["x"]');
    expect(calls[2]).toEqual({ cmd: 'bulk_upsert_movies', args: { movies: [{ stream_id: 'm', category_ids: '["v"]' }] } });
  });

  it.each([
    ['an upsert that inserts and updates', (w) => w.upsertChannels([{ stream_id: 'a' }]), ['channels:add', 'channels:update']],
    ['a programme replace', (w) => w.replacePrograms('s1', [{ id: 'p' }]), ['programs:clear', 'programs:add']],
    ['a delete that removed rows', (w) => w.deleteCategories(['c']), ['categories:delete']],
    ['a metadata write', (w) => w.updateSourceMeta({ source_id: 's1' }), ['sourcesMeta:update']],
  ])('raises the change notices of %s', async (_name, write, expected) => {
    const { writer, notices } = setup({ bulk_delete_categories: 2 });
    await write(writer);
    expect(notices).toEqual(expected);
  });

  it('empty inputs answer zeros without a command; a delete of nothing notifies nothing', async () => {
    const { writer, calls, notices } = setup({ bulk_delete_channels: 0 });
    expect(await writer.upsertChannels([])).toEqual({ inserted: 0, updated: 0, deleted: 0, duration_ms: 0 });
    expect(await writer.deleteChannels([])).toBe(0);
    expect(await writer.replacePrograms('s', [])).toEqual({ inserted: 0, updated: 0, deleted: 0, duration_ms: 0 });
    expect(calls).toEqual([]);
    expect(await writer.deleteChannels(['gone'])).toBe(0);
    expect(notices).toEqual([]);
  });

  it('sends metadata texts as text and leaves out null ones, so a stored error stays', async () => {
    const { writer, calls } = setup();
    await writer.updateSourceMeta({
      source_id: 7, error: null, epg_url: undefined, active_cons: 2, channel_count: 5, epg_timeshift_hours: 1.5,
    });
    expect(calls[0].args.meta).toEqual({ source_id: '7', active_cons: '2', channel_count: 5, epg_timeshift_hours: 1.5 });
    await writer.updateSourceMeta({ source_id: 's', error: '' });
    expect(calls[1].args.meta).toEqual({ source_id: 's', error: '' });
  });

  it('runs only the sync changes that have work and raises a command failure', async () => {
    const { writer, calls } = setup({ bulk_delete_channels: 1 });
    await writer.applySyncChanges('s1', { channelsToAdd: [{ stream_id: 'a' }], channelsToUpdate: [{ stream_id: 'b' }], channelsToDelete: ['c'], categoriesToAdd: [] });
    expect(calls.map((call) => call.cmd)).toEqual(['bulk_upsert_channels', 'bulk_delete_channels']);
    expect(calls[0].args.channels.map((row) => row.stream_id)).toEqual(['a', 'b']);

    const failing = setup({ bulk_upsert_categories: new Error('database is locked'), health_check: new Error('state not managed') });
    await expect(failing.writer.upsertCategories([{ category_id: 'c' }])).rejects.toThrow('database is locked');
    expect(await failing.writer.healthCheck()).toBe(false);
    expect(await setup({ health_check: true }).writer.healthCheck()).toBe(true);
  });
});
