import { beforeEach, describe, expect, it } from 'vitest';
import { openLibrary } from '../test/libraryHarness.js';
import { addToRecentChannels, clearRecentChannels } from './recentChannels.js';
import { loadChannels, sortChannels } from './channels.js';

let db;

async function channel(row) {
  const full = { source_id: 's1', category_ids: '["c1"]', enabled: 1, is_favorite: 0, ...row };
  const columns = Object.keys(full);
  await db.execute(
    `INSERT INTO channels (${columns.join(', ')}) VALUES (${columns.map(() => '?').join(', ')})`,
    columns.map((c) => full[c]),
  );
  for (const category of JSON.parse(full.category_ids)) {
    await db.execute('INSERT INTO channel_categories (stream_id, source_id, category_id) VALUES (?, ?, ?)',
      [full.stream_id, full.source_id, category]);
  }
}

const names = (list) => list.map((c) => c.name);
const load = (id, options = {}) => loadChannels(id, options.sort ?? 'alphabetical', {
  query: db.query.bind(db), enabledSourceIds: new Set(['s1']), ...options,
});

beforeEach(async () => {
  ({ db } = await openLibrary());
  clearRecentChannels();
  await db.execute("INSERT INTO categories (category_id, source_id, category_name, filter_words) VALUES ('c1', 's1', 'News', ?)",
    [JSON.stringify(['FHD', '(backup)'])]);
  await channel({ stream_id: 's1_1', name: 'Zulu FHD', is_favorite: 1, fav_order: 2 });
  await channel({ stream_id: 's1_2', name: 'Sport 1 FHD (backup)', is_favorite: 1 });
  await channel({ stream_id: 's1_3', name: 'Alpha', is_favorite: 1, fav_order: 1 });
  await channel({ stream_id: 's1_4', name: 'Hidden', enabled: 0 });
  await channel({ stream_id: 's2_1', source_id: 's2', name: 'Other source', is_favorite: 1, category_ids: '["c2"]' });
});

describe('loadChannels by the form of the selection', () => {
  it('lists a category with its filter words stripped and noted', async () => {
    const list = await load('c1');
    expect(names(list)).toEqual(['Alpha', 'Sport 1', 'Zulu']);
    expect(list.find((c) => c.stream_id === 's1_2').applied_filter_words).toEqual(['FHD', '(backup)']);
  });

  it('lists recent channels in recent order, only of enabled sources', async () => {
    for (const id of ['s1_3', 's2_1', 's1_1']) addToRecentChannels({ stream_id: id, name: id });
    expect(names(await load('__recent__'))).toEqual(['Zulu', 'Alpha']);
  });

  it('orders favourites by fav_order (set first) then name, or by name when asked', async () => {
    expect(names(await load('__favorites__'))).toEqual(['Alpha', 'Zulu', 'Sport 1']);
    expect(names(await load('__favorites__', { settings: { alwaysSortFavoritesAlphabetically: true } })))
      .toEqual(['Alpha', 'Sport 1', 'Zulu']);
  });

  it("puts a source's stored favourite order first", async () => {
    await db.execute("INSERT INTO prefs (key, value) VALUES ('favorite_source_order:s1', ?)", [JSON.stringify(['s1_2', 'gone'])]);
    expect(names(await load('__favsrc_s1'))).toEqual(['Sport 1', 'Alpha', 'Zulu']);
  });

  it('puts the individual channels of a linked playlist category first', async () => {
    await db.execute("INSERT INTO playlist_category_links (id, playlist_id, source_id, category_id, added_at) VALUES (7, 'p1', 's1', 'c1', 0)");
    await db.execute("INSERT INTO playlist_individual_channels (playlist_id, stream_id, parent_category_id, display_order, added_at) VALUES ('p1', 's1_1', 'link:7', 0, 0)");
    expect(names(await load('__plcat_7'))).toEqual(['Zulu FHD', 'Sport 1 FHD (backup)', 'Alpha']);
    expect(await load('__plcat_99')).toEqual([]);
  });

  it('lists a custom group in its own order, only of enabled sources', async () => {
    await db.execute("INSERT INTO custom_groups (group_id, name, display_order) VALUES ('g1', 'Mine', 0)");
    for (const [i, id] of ['s1_3', 's2_1', 's1_1'].entries()) {
      await db.execute('INSERT INTO custom_group_channels (group_id, stream_id, display_order) VALUES (?, ?, ?)', ['g1', id, i]);
    }
    expect(names(await load('g1'))).toEqual(['Alpha', 'Zulu FHD']);
  });

  it('lists all channels of the enabled sources, and none when no source is enabled', async () => {
    expect(names(await load(null))).toEqual(['Alpha', 'Sport 1 FHD (backup)', 'Zulu FHD']);
    expect(await load(null, { enabledSourceIds: new Set() })).toEqual([]);
  });

  it('takes logo overrides of the guide, also for the individual channels a category lists', async () => {
    await channel({ stream_id: 's1_9', name: 'Elsewhere', category_ids: '["c9"]' });
    await db.execute("INSERT INTO playlist_individual_channels (playlist_id, stream_id, parent_category_id, display_order, added_at) VALUES ('s1', 's1_9', 'c1', 0, 0)");
    await db.execute("INSERT INTO epg_channel_overrides (stream_id, stream_icon, logo_background) VALUES ('s1_3', 'http://logo/a.png', 'dark')");
    await db.execute("INSERT INTO epg_channel_overrides (stream_id, stream_icon, logo_padding) VALUES ('s1_9', 'http://logo/b.png', '4')");
    const list = await load('c1');
    expect(names(list)).toEqual(['Elsewhere', 'Zulu', 'Sport 1', 'Alpha']);
    expect(list.find((c) => c.stream_id === 's1_3')).toMatchObject({ stream_icon: 'http://logo/a.png', logo_background: 'dark' });
    expect(list.find((c) => c.stream_id === 's1_9')).toMatchObject({ stream_icon: 'http://logo/b.png', logo_padding: '4' });
  });
});

describe('sortChannels', () => {
  const rows = [{ name: 'b' }, { name: 'a', provider_order: 2 }, { name: 'c', provider_order: 1 }, { name: 'd' }];
  it.each([
    ['provider', ['c', 'a', 'b', 'd']],
    ['alphabetical', ['a', 'b', 'c', 'd']],
  ])('%s', (order, expected) => expect(names(sortChannels(rows, order))).toEqual(expected));

  it('keeps the query order for "provider" without any order fields', () => {
    const plain = [{ name: 'z' }, { name: 'a' }, { name: 'm' }];
    expect(names(sortChannels(plain, 'provider'))).toEqual(['z', 'a', 'm']);
  });

  it('puts channels with a display_order first', () => {
    expect(names(sortChannels([{ name: 'a' }, { name: 'z', display_order: 1 }], 'alphabetical'))).toEqual(['z', 'a']);
  });
});
