import { beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import '../../i18n/index.js';
import { createLibraryAccess } from '../../library/access/index.js';
import { openLibrary } from '../../test/libraryHarness.js';
import { giveEveryBoxSize } from '../../test/boxes.js';
import { createEpgStore } from '../epgStore.js';
import EpgEditorModal from './EpgEditorModal.jsx';

const NOW = Date.UTC(2024, 4, 1, 18);
const iso = (minutes) => new Date(NOW + minutes * 60_000).toISOString();
let db;
let file;
let services;

beforeAll(() => giveEveryBoxSize(800, 600));

const channelRow = { stream_id: 'a', name: 'Alpha News', stream_icon: '', epg_channel_id: 'alpha.news', source_id: 's1' };

beforeEach(async () => {
  ({ db, file } = await openLibrary());
  const access = createLibraryAccess(db);
  services = {
    store: createEpgStore({ db, now: () => NOW, globalEpgLinks: () => [] }),
    now: () => NOW,
    readChannel: (id) => db.channels.get(id),
    updateAlias: (streamId, alias) => access.updateChannelsBatch([{ streamId, alias }]),
    query: (sql, params) => db.query(sql, params),
    readSources: async () => [{ id: 's1', name: 'Home' }],
  };
  await db.execute(`INSERT INTO channels (stream_id, source_id, name, alias, epg_channel_id, category_ids) VALUES
    ('a', 's1', 'Alpha News', 'Old alias', 'alpha.news', '[]'), ('b', 's1', 'Beta Sport', NULL, NULL, '[]')`);
});

const overrideOf = (id) => file.run(`SELECT * FROM epg_channel_overrides WHERE stream_id = '${id}'`)[0];
const open = (props = {}) => render(<EpgEditorModal channel={channelRow} onClose={() => {}} services={services} {...props} />);
const save = async () => {
  fireEvent.click(screen.getByRole('button', { name: 'Save Channel Override' }));
  await screen.findByText('✓ Saved');
};

describe('the Channel tab', () => {
  it('releases the feed pin in the same write as a changed TVG-ID', async () => {
    await db.execute("INSERT INTO epg_channel_overrides (stream_id, epg_channel_id, epg_source_id) VALUES ('a', 'alpha.news', 's1')");
    open();
    await screen.findByText(/Guide feed: Home/);
    fireEvent.change(screen.getByPlaceholderText('e.g. BBC.One.uk'), { target: { value: ' alpha.hd ' } });
    await save();
    expect(overrideOf('a')).toMatchObject({ epg_channel_id: 'alpha.hd', epg_source_id: null });
    expect(screen.queryByText(/Guide feed:/)).toBeNull();
  });

  it.each([['1.5', 1.5], ['-30', -24], ['abc', 0]])('stores the offset %s as %s', async (typed, stored) => {
    open();
    const field = await screen.findByRole('spinbutton', { name: 'EPG Time Offset (hours)' });
    fireEvent.change(field, { target: { value: typed } });
    await save();
    expect(overrideOf('a').timeshift_hours).toBe(stored);
  });

  it('treats the provider name typed as "My name" as no custom name and clears the alias', async () => {
    open();
    const myName = await screen.findByRole('textbox', { name: 'My name' });
    expect(myName.value).toBe('Old alias');
    fireEvent.change(myName, { target: { value: 'Alpha News' } });
    expect(screen.getByText(/Matching uses the provider's name \(Alpha News\)\. Type/)).toBeTruthy();
    await save();
    expect(file.run("SELECT alias FROM channels WHERE stream_id = 'a'")[0].alias).toBeNull();
    expect(overrideOf('a').match_by_alias).toBe(0);
  });
});

describe('the Programs tab', () => {
  beforeEach(async () => {
    const rows = [['p_past', 'Ended', -60, 0], ['p_now', 'Starts now', 0, 30], ['p_next', 'Later', 30, 60]];
    for (const [id, title, from, to] of rows) {
      await db.execute('INSERT INTO programs (id, stream_id, title, start, "end", source_id) VALUES (?, ?, ?, ?, ?, ?)',
        [id, 'a', title, iso(from), iso(to), 's1']);
    }
    await db.execute(`INSERT INTO epg_program_overrides (id, stream_id, title, start, "end", is_custom)
      VALUES ('custom_1', 'a', 'My show', ?, ?, 1)`, [iso(120), iso(180)]);
  });

  const openPrograms = async () => {
    open();
    fireEvent.click(await screen.findByRole('tab', { name: /Programs/ }));
    await screen.findByText('Starts now');
  };
  const rowOf = (title) => screen.getByText(title).closest('.epg-program-row');

  it('marks the programme starting now as airing, not the one ending now', async () => {
    await openPrograms();
    expect(within(rowOf('Starts now')).queryByText('LIVE')).toBeTruthy();
    expect(within(rowOf('Ended')).queryByText('LIVE')).toBeNull();
    expect(screen.getByRole('button', { name: 'Now' })).toBeTruthy();
    await waitFor(() => expect(screen.getByRole('tab', { name: /Programs/ }).textContent).toBe('Programs4'));
  });

  it('deletes a custom programme, and hides and restores a provider one', async () => {
    await openPrograms();
    fireEvent.click(within(rowOf('My show')).getByRole('button', { name: 'Delete' }));
    await waitFor(() => expect(screen.queryByText('My show')).toBeNull());
    expect(file.run("SELECT COUNT(*) AS n FROM epg_program_overrides WHERE id = 'custom_1'")[0].n).toBe(0);

    fireEvent.click(within(rowOf('Later')).getByRole('button', { name: 'Delete' }));
    await within(rowOf('Later')).findByText('Deleted');
    expect(file.run("SELECT is_deleted FROM epg_program_overrides WHERE id = 'p_next'")[0].is_deleted).toBe(1);
    fireEvent.click(within(rowOf('Later')).getByRole('button', { name: 'Undo' }));
    await waitFor(() => expect(within(rowOf('Later')).queryByText('Deleted')).toBeNull());
    expect(file.run("SELECT is_deleted FROM epg_program_overrides WHERE id = 'p_next'")[0].is_deleted).toBe(0);
  });

  it('releases the channel\'s lock, then, after arming, all locks of its source', async () => {
    await db.execute(`INSERT INTO epg_channel_overrides (stream_id, epg_channel_id, epg_source_id) VALUES
      ('a', 'alpha.news', 's2'), ('b', 'beta', 's2')`);
    await openPrograms();
    fireEvent.click(await screen.findByRole('button', { name: 'Release lock' }));
    await waitFor(() => expect(screen.queryByRole('button', { name: 'Release lock' })).toBeNull());
    expect(overrideOf('a').epg_source_id).toBeNull();
    const all = await screen.findByRole('button', { name: 'Release all locks' });
    fireEvent.click(all);
    expect(overrideOf('b').epg_source_id).toBe('s2');
    fireEvent.click(await screen.findByRole('button', { name: 'Confirm release' }));
    await waitFor(() => expect(screen.queryByText(/locked to an EPG source/)).toBeNull());
    expect(overrideOf('b').epg_source_id).toBeNull();
  });

  it('stores an emptied subtitle as empty text', async () => {
    await db.execute("UPDATE programs SET subtitle = 'Part 1' WHERE id = 'p_next'");
    await openPrograms();
    fireEvent.click(within(rowOf('Later')).getByRole('button', { name: 'Edit' }));
    const form = rowOf('Later').querySelector('form');
    fireEvent.change(within(form).getByLabelText('Subtitle (optional)'), { target: { value: '' } });
    fireEvent.click(within(form).getByRole('button', { name: 'Save Program' }));
    await waitFor(() => expect(file.run("SELECT subtitle FROM epg_program_overrides WHERE id = 'p_next'")[0]?.subtitle).toBe(''));
  });
});

describe('opening modes', () => {
  const tabNames = () => screen.getAllByRole('tab').map((tab) => tab.textContent.replace(/\d+$/, ''));

  it('lists the source\'s channels by name with their override marks, and drops the list tab once one is opened', async () => {
    await db.execute("INSERT INTO channels (stream_id, source_id, name, category_ids) VALUES ('z', 's1', 'Ärger TV', '[]'), ('x', 's2', 'Other', '[]')");
    await db.execute("INSERT INTO epg_channel_overrides (stream_id, epg_channel_id) VALUES ('b', 'beta')");
    render(<EpgEditorModal sourceId="s1" sourceName="Home" onClose={() => {}} services={services} />);
    expect(tabNames()).toEqual(['All Channels', 'EPG Search', 'Automatch Missing', 'Matches']);
    await screen.findByText('Beta Sport');
    const rows = [...document.querySelectorAll('.epg-editor-list-row')];
    expect(rows.map((row) => row.querySelector('.epg-editor-list-name').textContent)).toEqual(['Alpha News', 'Ärger TV', 'Beta Sport']);
    expect(rows.map((row) => row.querySelector('.epg-editor-list-id').textContent)).toEqual(['alpha.news', '—', '—']);
    expect(rows.map((row) => Boolean(row.querySelector('.epg-editor-dot')))).toEqual([false, false, true]);
    fireEvent.click(screen.getByText('Beta Sport'));
    await screen.findByPlaceholderText('e.g. BBC.One.uk');
    expect(tabNames()).toEqual(['Channel', 'Programs', 'EPG Search', 'Automatch Missing', 'Matches']);
  });

  it('keeps the list tab in channel-list mode and marks overridden channels', async () => {
    await db.execute("INSERT INTO epg_channel_overrides (stream_id, epg_channel_id) VALUES ('b', 'beta')");
    const list = [{ ...channelRow }, { stream_id: 'b', name: 'Beta Sport', source_id: 's1' }];
    render(<EpgEditorModal channelList={list} channelListName="News" sourceId="s1" onClose={() => {}} services={services} />);
    await screen.findByText('Beta Sport');
    expect(screen.getAllByTitle('Has EPG overrides')).toHaveLength(1);
    fireEvent.click(screen.getByText('Alpha News'));
    await screen.findByPlaceholderText('e.g. BBC.One.uk');
    expect(tabNames()).toEqual(['Channel', 'Programs', 'EPG Search', 'News', 'Automatch Missing', 'Matches']);
  });
});
