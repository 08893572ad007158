import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import '../../i18n/index.js';
import { countOf, openAccess, rows } from '../../library/access/testing.js';
import CustomPlaylistsManager from './CustomPlaylistsManager.jsx';
import { buildEntries, dropSide, moveEntry, orderEntries } from './entries.js';

afterEach(() => {
  vi.useRealTimers();
  cleanup();
});

const SOURCES = [
  { id: 's1', name: 'Provider One', type: 'xtream' },
  { id: 's2', name: 'Portal', type: 'stalker' },
  { id: 's3', name: 'Switched Off', type: 'm3u', enabled: false },
  { id: 's4', name: 'Lists', type: 'm3u' },
];

describe('the order of the entries', () => {
  const source = (id, name) => ({ id, name });
  const playlist = (id, name) => ({ playlist_id: id, name });
  const base = buildEntries({
    sources: [source('s1', 'Zulu'), source('s2', 'Alpha'), { ...source('s3', 'Off'), enabled: false }],
    playlists: [playlist('p1', 'Mine'), playlist('p2', 'Family')],
  });
  it.each([
    ['no stored order: sources as listed, then playlists', null, ['s1', 's2', 'playlist:p1', 'playlist:p2']],
    ['by the stored places', ['playlist:p2', 's2', 'playlist:p1', 's1'], ['playlist:p2', 's2', 'playlist:p1', 's1']],
    ['entries the order does not name come last, by name', ['playlist:p1', 'gone'], ['playlist:p1', 's2', 'playlist:p2', 's1']],
    ['an id listed twice keeps its first place', ['s1', 'playlist:p2', 's1', 's2', 'playlist:p1'], ['s1', 'playlist:p2', 's2', 'playlist:p1']],
  ])('%s', (_, stored, expected) => {
    expect(orderEntries(base, stored).map((entry) => entry.id)).toEqual(expected);
  });

  it.each([
    ['down onto a later entry', 'a', 'c', ['b', 'c', 'a', 'd'], 'below'],
    ['up onto an earlier entry', 'd', 'b', ['a', 'd', 'b', 'c'], 'above'],
    ['onto itself', 'b', 'b', ['a', 'b', 'c', 'd'], null],
  ])('a drop %s', (_, active, over, order, side) => {
    const ids = ['a', 'b', 'c', 'd'];
    expect(moveEntry(ids, active, over)).toEqual(order);
    expect(dropSide(ids, active, over)).toBe(side);
  });
});

const namesShown = (container) =>
  [...container.ownerDocument.querySelectorAll('.playlists-manager-row .playlists-manager-name')].map((n) => n.textContent);
const rowOf = (name) => within(screen.getByText(name, { selector: '.playlists-manager-name' }).closest('li'));

// Two playlists "Mine" (id-1) and "Family" (id-2); Provider One (s1) carries additions of its own.
async function openManager({ props = {}, syncSource = vi.fn(async () => ({ success: true })), replace = {} } = {}) {
  const opened = await openAccess();
  await opened.access.createPlaylist('Mine');
  await opened.access.createPlaylist('Family');
  opened.file.exec(`
    INSERT INTO categories (category_id, source_id, category_name, display_order) VALUES
      ('s1_news', 's1', 'News', 3), ('s1_sport', 's1', 'Sport', 1), ('s4_kids', 's4', 'Kids', 2);
  `);
  await opened.access.addCategoryToPlaylist('id-1', 's1', 's1_news');
  await opened.access.addIndividualChannelToPlaylist('id-1', 'ch1');
  await opened.access.addChannelToCategory('id-1', 'link:1', 'ch2');
  await opened.access.addCategoryToPlaylist('id-2', 's1', 's1_sport');
  await opened.access.addIndividualChannelToPlaylist('id-2', 'ch3');
  await opened.access.addCategoryToPlaylist('s1', 's4', 's4_kids');
  await opened.access.addIndividualChannelToPlaylist('s1', 'ch4');
  const access = { ...opened.access, ...replace };
  const services = { query: (sql, values) => opened.db.query(sql, values), readSources: async () => SOURCES, syncSource };
  const onClose = vi.fn();
  const view = render(<CustomPlaylistsManager onClose={onClose} access={access} services={services} {...props} />);
  await waitFor(() => expect(namesShown(view.container)).toEqual(['Provider One', 'Portal', 'Lists', 'Mine', 'Family']));
  return { ...opened, ...view, access, services, onClose, syncSource };
}

describe('the custom playlists manager', { timeout: 60_000 }, () => {
  it('shows what each entry holds', async () => {
    await openManager();
    expect(rowOf('Provider One').getByText('+1 category link(s) · +1 individual channel(s)')).toBeTruthy();
    expect(rowOf('Lists').getByText('Media Source')).toBeTruthy();
    expect(rowOf('Mine').getByText('1 category link(s) · 2 individual channel(s)')).toBeTruthy();
  });

  it.each([
    ['Enter', () => fireEvent.keyDown(screen.getByPlaceholderText('Playlist name…'), { key: 'Enter' })],
    ['the Create button', () => fireEvent.click(screen.getByRole('button', { name: 'Create' }))],
  ])('creates by %s, listing a playlist the stored order lacks after every listed entry', async (_, submit) => {
    const onEditContents = vi.fn();
    const opened = await openAccess();
    await opened.access.createPlaylist('Mine');
    await opened.access.saveSidebarOwnerOrder(['playlist:id-1', 's4', 's2', 's1']);
    const services = { query: (sql, values) => opened.db.query(sql, values), readSources: async () => SOURCES, syncSource: vi.fn() };
    const { container } = render(
      <CustomPlaylistsManager onClose={() => {}} access={opened.access} services={services} onEditContents={onEditContents} />,
    );
    await waitFor(() => expect(namesShown(container)).toEqual(['Mine', 'Lists', 'Portal', 'Provider One']));

    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    fireEvent.click(screen.getByRole('button', { name: /Create New Playlist/ }));
    const field = screen.getByPlaceholderText('Playlist name…');
    act(() => vi.advanceTimersByTime(49));
    expect(document.activeElement).not.toBe(field);
    act(() => vi.advanceTimersByTime(1));
    expect(document.activeElement).toBe(field);
    vi.useRealTimers();

    fireEvent.change(field, { target: { value: '  Aardvark  ' } });
    submit();
    expect(screen.queryByPlaceholderText('Playlist name…')).toBeNull();
    expect(screen.getByRole('button', { name: /Create New Playlist/ })).toBeTruthy();

    await waitFor(() => expect(namesShown(container)).toEqual(['Mine', 'Lists', 'Portal', 'Provider One', 'Aardvark']));
    expect(rows(opened.file, "SELECT name, display_order FROM custom_playlists WHERE playlist_id = 'id-2'"))
      .toEqual([{ name: 'Aardvark', display_order: 1 }]);
    expect(onEditContents).toHaveBeenCalledWith(expect.objectContaining({ ownerId: 'id-2', name: 'Aardvark' }));
  });

  it.each([
    ['Escape cancels', 'Films', (field) => fireEvent.keyDown(field, { key: 'Escape' }), false],
    ['leaving it empty cancels', '   ', (field) => fireEvent.blur(field), false],
    ['leaving it with a name keeps it open', 'Films', (field) => fireEvent.blur(field), true],
    ['Enter with no name keeps it open', '   ', (field) => fireEvent.keyDown(field, { key: 'Enter' }), true],
  ])('the create field: %s', async (_, typed, leave, stays) => {
    const { file } = await openManager();
    fireEvent.click(screen.getByRole('button', { name: /Create New Playlist/ }));
    const field = screen.getByPlaceholderText('Playlist name…');
    fireEvent.change(field, { target: { value: typed } });
    leave(field);
    expect(Boolean(screen.queryByPlaceholderText('Playlist name…'))).toBe(stays);
    expect(Boolean(screen.queryByRole('button', { name: /Create New Playlist/ }))).toBe(!stays);
    expect(countOf(file, 'custom_playlists')).toBe(2);
  });

  it.each([
    ['leaving the field saves the trimmed name', ' Kids ', (field) => fireEvent.blur(field), 'Kids'],
    ['Enter saves the trimmed name', ' Kids ', (field) => fireEvent.keyDown(field, { key: 'Enter' }), 'Kids'],
    ['✓ saves the trimmed name', ' Kids ', () => fireEvent.click(screen.getByRole('button', { name: '✓' })), 'Kids'],
    ['Escape keeps the name', 'Kids', (field) => fireEvent.keyDown(field, { key: 'Escape' }), 'Family'],
    ['leaving it empty keeps the name', '  ', (field) => fireEvent.blur(field), 'Family'],
  ])('renaming in the row: %s', async (_, typed, finish, expected) => {
    const { file, container } = await openManager();
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    fireEvent.click(rowOf('Family').getByRole('button', { name: 'Rename' }));
    const field = screen.getByRole('textbox', { name: 'Rename' });
    expect(field.value).toBe('Family');
    act(() => vi.advanceTimersByTime(50));
    expect(document.activeElement).toBe(field);
    expect([field.selectionStart, field.selectionEnd]).toEqual([0, 6]);
    vi.useRealTimers();

    fireEvent.change(field, { target: { value: typed } });
    finish(field);
    expect(screen.queryByRole('textbox', { name: 'Rename' })).toBeNull();
    await waitFor(() => expect(namesShown(container)).toEqual(['Provider One', 'Portal', 'Lists', 'Mine', expected]));
    expect(rows(file, "SELECT name FROM custom_playlists WHERE playlist_id = 'id-2'")).toEqual([{ name: expected }]);
  });

  it('deletes a playlist with its links and channels only once ✓ confirms it', async () => {
    const { file, container } = await openManager();
    fireEvent.click(rowOf('Mine').getByRole('button', { name: 'Delete' }));
    expect(rowOf('Mine').queryByRole('button', { name: 'Delete' })).toBeNull();
    fireEvent.click(rowOf('Mine').getByRole('button', { name: 'Cancel' }));
    expect(rowOf('Mine').queryByRole('button', { name: 'Confirm delete' })).toBeNull();
    expect(countOf(file, 'custom_playlists')).toBe(2);

    fireEvent.click(rowOf('Mine').getByRole('button', { name: 'Delete' }));
    const confirm = rowOf('Mine').getByRole('button', { name: 'Confirm delete' });
    expect([confirm.textContent.trim(), confirm.title]).toEqual(['✓', 'Confirm delete']);
    fireEvent.click(confirm);

    await waitFor(() => expect(namesShown(container)).toEqual(['Provider One', 'Portal', 'Lists', 'Family']));
    const owners = (table) => rows(file, `SELECT DISTINCT playlist_id FROM ${table} ORDER BY playlist_id`).map((row) => row.playlist_id);
    expect(owners('playlist_category_links')).toEqual(['id-2', 's1']);
    expect(owners('playlist_individual_channels')).toEqual(['id-2', 's1']);
    expect(countOf(file, 'custom_playlists')).toBe(1);
  });

  it.each([
    ['re-syncs the source after taking its additions back', null, 'Successfully reverted "Provider One" to default.'],
    [
      'shows a failing re-sync with the credentials masked',
      new Error('Sync failed for http://user:secret@127.0.0.1:9/player_api.php'),
      'Failed to revert: Sync failed for http://***@127.0.0.1:9/player_api.php',
    ],
  ])('Revert %s', async (_, failure, message) => {
    let seenAtSync = null;
    const syncSource = vi.fn(async () => {
      seenAtSync = rows(file, "SELECT COUNT(*) AS n FROM playlist_individual_channels WHERE playlist_id = 's1'")[0].n;
      if (failure) throw failure;
      return { success: true };
    });
    const { file } = await openManager({ syncSource });
    fireEvent.click(rowOf('Provider One').getByRole('button', { name: 'Revert' }));
    const question = screen.getByRole('alertdialog');
    expect(question.textContent).toContain('Are you sure you want to revert "Provider One" to its default state? '
      + 'This will remove all custom-added categories/channels and reset category ordering.');
    fireEvent.click(within(question).getByRole('button', { name: 'Revert' }));

    await waitFor(() => expect(screen.getByRole('alertdialog').textContent).toContain(message));
    expect(syncSource).toHaveBeenCalledWith(SOURCES[0]);
    expect(seenAtSync).toBe(0);
    expect(rows(file, "SELECT COUNT(*) AS n FROM playlist_category_links WHERE playlist_id = 's1'")).toEqual([{ n: 0 }]);
    expect(rows(file, 'SELECT source_id, display_order FROM categories ORDER BY category_id')).toEqual([
      { source_id: 's1', display_order: null },
      { source_id: 's1', display_order: null },
      { source_id: 's4', display_order: 2 },
    ]);
    expect(rows(file, "SELECT COUNT(*) AS n FROM playlist_category_links WHERE playlist_id = 'id-1'")).toEqual([{ n: 1 }]);
    await waitFor(() => expect(rowOf('Provider One').getByText('Media Source')).toBeTruthy());
  });

  it.each([
    ['without their handlers', {}, { Content: [], Export: [] }],
    [
      'with their handlers, never exporting a Stalker source',
      { onEditContents: () => {}, onExport: () => {} },
      {
        Content: ['Provider One', 'Portal', 'Lists', 'Mine', 'Family'],
        Export: ['Provider One', 'Lists', 'Mine', 'Family'],
      },
    ],
  ])('Content and Export %s', async (_, props, expected) => {
    const { container } = await openManager({ props });
    for (const [label, names] of Object.entries(expected)) {
      const shown = [...container.ownerDocument.querySelectorAll('.playlists-manager-row')]
        .filter((row) => within(row).queryByRole('button', { name: label }))
        .map((row) => row.querySelector('.playlists-manager-name').textContent);
      expect(shown).toEqual(names);
    }
  });

  it('stores a keyboard drag as the sidebar order', async () => {
    // jsdom lays nothing out: each row gets a place of its own, 40 px apart.
    const rect = HTMLElement.prototype.getBoundingClientRect;
    HTMLElement.prototype.getBoundingClientRect = function place() {
      const row = this.closest?.('[data-entry-id]');
      const index = row ? [...row.parentElement.children].indexOf(row) : 0;
      const top = index * 40;
      return { left: 0, top, x: 0, y: top, width: 400, height: 36, right: 400, bottom: top + 36 };
    };
    try {
      const { file, container } = await openManager();
      const row = container.ownerDocument.querySelector('[data-entry-id="playlist:id-2"]');
      row.focus();
      await act(async () => { fireEvent.keyDown(row, { code: 'Space' }); });
      await act(async () => { fireEvent.keyDown(row, { code: 'ArrowUp' }); });
      await act(async () => { fireEvent.keyDown(row, { code: 'Space' }); });
      // The drop and its writes take a few frames and queries; a loaded machine needs more than the default second.
      const slow = { timeout: 8_000 };
      await waitFor(() => expect(namesShown(container)).toEqual(['Provider One', 'Portal', 'Lists', 'Family', 'Mine']), slow);
      await waitFor(() => expect(rows(file, "SELECT value FROM prefs WHERE key = 'sidebar_sources_order'")).toEqual([
        { value: JSON.stringify(['s1', 's2', 's4', 'playlist:id-2', 'playlist:id-1']) },
      ]), slow);
      expect(rows(file, 'SELECT playlist_id, display_order FROM custom_playlists ORDER BY display_order')).toEqual([
        { playlist_id: 'id-2', display_order: 0 },
        { playlist_id: 'id-1', display_order: 1 },
      ]);
    } finally {
      HTMLElement.prototype.getBoundingClientRect = rect;
    }
  });

  it('closes from the backdrop, the close button and Done', async () => {
    const { onClose } = await openManager();
    fireEvent.mouseDown(screen.getByRole('dialog'));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(screen.getByRole('dialog').parentElement);
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    fireEvent.click(screen.getByRole('button', { name: 'Done' }));
    expect(onClose).toHaveBeenCalledTimes(3);
  });
});
