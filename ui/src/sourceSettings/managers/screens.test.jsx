import { afterEach, describe, expect, it } from 'vitest';
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import '../../i18n/index.js';
import { openAccess, rows } from '../../library/access/testing.js';
import { useSettingsStore } from '../../settings/store.js';
import CategoryManager from './CategoryManager.jsx';
import ChannelManager from './ChannelManager.jsx';

const LIBRARY = `
  INSERT INTO categories (category_id, source_id, category_name, display_order) VALUES
    ('s1_1', 's1', 'Sports', 0), ('s1_2', 's1', 'News', 1), ('s1_3', 's1', 'Kids', 2);
  INSERT INTO channels (stream_id, source_id, category_ids, name, channel_num) VALUES
    ('s1_a', 's1', '["s1_1"]', 'US | CNN', 1), ('s1_b', 's1', '["s1_1"]', 'Golf', 2), ('s1_c', 's1', '["s1_1"]', 'Tennis', 3);
`;

async function setUp() {
  const opened = await openAccess({ storage: localStorage, events: window });
  opened.file.exec(LIBRARY);
  return opened;
}

const names = () => screen.getAllByRole('listitem').map((item) => item.querySelector('.manager-name-text').textContent);

afterEach(() => {
  localStorage.clear();
  useSettingsStore.setState({ categorySortOrder: 'default' });
});

describe('the category manager', { timeout: 60_000 }, () => {
  it('locked alphabetical offers no reordering until "Customize Order" unlocks the owner', async () => {
    const { db, access } = await setUp();
    useSettingsStore.setState({ categorySortOrder: 'alphabetical' });
    render(<CategoryManager ownerId="s1" displayName="Provider" db={db} access={access} onClose={() => {}} />);
    await waitFor(() => expect(names()).toEqual(['Kids', 'News', 'Sports']), { timeout: 10_000 });
    expect(screen.queryAllByRole('button', { name: 'Move up' })).toEqual([]);
    fireEvent.click(screen.getByRole('button', { name: 'Customize Order' }));
    expect(access.isCategoryOrderCustomized('s1')).toBe(true);
    await waitFor(() => expect(screen.getAllByRole('button', { name: 'Move up' })).toHaveLength(3), { timeout: 10_000 });
    expect(names()).toEqual(['Kids', 'News', 'Sports']);
    expect(screen.getByRole('button', { name: 'Reset to Alphabetical' })).toBeTruthy();
  });

  it('"Select All" under a search enables the matching categories and saves them', async () => {
    const { db, access, file } = await setUp();
    file.exec('UPDATE categories SET enabled = 0');
    let closed = false;
    render(<CategoryManager ownerId="s1" displayName="Provider" db={db} access={access} onClose={() => { closed = true; }} />);
    await waitFor(() => expect(names()).toHaveLength(3), { timeout: 10_000 });
    fireEvent.change(screen.getByRole('searchbox'), { target: { value: 'new' } });
    fireEvent.click(screen.getByRole('button', { name: 'Select All' }));
    fireEvent.click(screen.getByRole('button', { name: 'Save Changes' }));
    await waitFor(() => expect(closed).toBe(true), { timeout: 10_000 });
    expect(rows(file, 'SELECT category_id, enabled FROM categories ORDER BY category_id')).toEqual([
      { category_id: 's1_1', enabled: 0 }, { category_id: 's1_2', enabled: 1 }, { category_id: 's1_3', enabled: 0 },
    ]);
  });
});

describe('the category manager opened for one folder', { timeout: 60_000 }, () => {
  const folderOf = (file) => rows(file, 'SELECT category_id, folder_id FROM categories ORDER BY category_id')
    .map((row) => [row.category_id, row.folder_id]);

  it('creates a folder, fills it and saves on "Done"; a create dialog left unused closes it', async () => {
    const { db, access, file } = await setUp();
    let closed = 0;
    const view = render(<CategoryManager ownerId="s1" displayName="Provider" initialCreateFolder db={db} access={access} onClose={() => { closed += 1; }} />);
    const createDialog = screen.getByRole('dialog', { name: 'Create New Folder' });
    fireEvent.click(within(createDialog).getByRole('button', { name: 'Cancel' }));
    expect(closed).toBe(1);
    view.unmount();

    render(<CategoryManager ownerId="s1" displayName="Provider" initialCreateFolder db={db} access={access} onClose={() => { closed += 1; }} />);
    await waitFor(() => expect(screen.getAllByRole('checkbox')).toHaveLength(3), { timeout: 10_000 });
    fireEvent.change(screen.getByRole('textbox', { name: 'Create New Folder' }), { target: { value: ' USA ' } });
    fireEvent.keyDown(screen.getByRole('textbox', { name: 'Create New Folder' }), { key: 'Enter' });
    const editor = await screen.findByRole('dialog', { name: 'Bulk Edit Categories in Folder: USA' }, { timeout: 10_000 });
    fireEvent.click(within(editor).getByRole('button', { name: '＋ News' }));
    // A folder written meanwhile is read again without dropping the working copy.
    const [created] = rows(file, 'SELECT folder_id FROM category_folders');
    await act(() => access.renameCategoryFolder(created.folder_id, 'USA East'));
    await screen.findByRole('button', { name: /USA East/, expanded: true }, { timeout: 10_000 });
    expect(within(editor).getByText('In Folder (1)')).toBeTruthy();
    fireEvent.click(within(editor).getByRole('button', { name: 'Done' }));
    await waitFor(() => expect(closed).toBe(2), { timeout: 10_000 });
    const [folder] = rows(file, 'SELECT folder_id, playlist_id, name FROM category_folders');
    expect(folder).toMatchObject({ playlist_id: 's1', name: 'USA East' });
    expect(folderOf(file)).toEqual([['s1_1', null], ['s1_2', folder.folder_id], ['s1_3', null]]);
  });

  it('bulk-edits a folder: "Done" saves what changed, and only closes when nothing did', async () => {
    const { db, access, file } = await setUp();
    file.exec(`INSERT INTO category_folders (folder_id, playlist_id, name, display_order, created_at) VALUES ('f1', 's1', 'Fun', 0, 0);
      UPDATE categories SET folder_id = 'f1' WHERE category_id IN ('s1_1', 's1_3');`);
    let closed = 0;
    const open = () => render(<CategoryManager ownerId="s1" displayName="Provider" initialBulkFolder={{ folder_id: 'f1', name: 'Fun' }} db={db} access={access} onClose={() => { closed += 1; }} />);
    const editor = async () => {
      const dialog = screen.getByRole('dialog', { name: 'Bulk Edit Categories in Folder: Fun' });
      await waitFor(() => expect(within(dialog).getByText('In Folder (2)')).toBeTruthy(), { timeout: 10_000 });
      return dialog;
    };
    const first = open();
    fireEvent.click(within(await editor()).getByRole('button', { name: 'Done' }));
    expect(closed).toBe(1);
    first.unmount();

    open();
    const dialog = await editor();
    fireEvent.click(within(dialog).getAllByRole('button', { name: 'Remove category from this folder' })[0]);
    fireEvent.click(within(dialog).getByRole('button', { name: 'Done' }));
    await waitFor(() => expect(closed).toBe(2), { timeout: 10_000 });
    expect(folderOf(file)).toEqual([['s1_1', null], ['s1_2', null], ['s1_3', 'f1']]);
  });
});

describe('the channel manager', { timeout: 60_000 }, () => {
  it('"Enable All" with a search active enables hidden channels too', async () => {
    const { db, access, file } = await setUp();
    file.exec('UPDATE channels SET enabled = 0');
    let closed = false;
    render(<ChannelManager categoryId="s1_1" categoryName="Sports" sourceId="s1" db={db} access={access} onClose={() => { closed = true; }} />);
    await waitFor(() => expect(names()).toHaveLength(3), { timeout: 10_000 });
    fireEvent.change(screen.getByRole('searchbox'), { target: { value: 'golf' } });
    expect(names()).toEqual(['Golf']);
    fireEvent.click(screen.getByRole('button', { name: 'Enable All' }));
    fireEvent.click(screen.getByRole('button', { name: 'Save Changes' }));
    await waitFor(() => expect(closed).toBe(true), { timeout: 10_000 });
    expect(rows(file, 'SELECT enabled FROM channels').map((row) => row.enabled)).toEqual([1, 1, 1]);
  });

  it('shows a channel stripped of a filter word with its full name beside it', async () => {
    const { db, access } = await setUp();
    render(<ChannelManager categoryId="s1_1" categoryName="Sports" sourceId="s1" db={db} access={access} onClose={() => {}} />);
    await waitFor(() => expect(names()).toHaveLength(3), { timeout: 10_000 });
    fireEvent.click(screen.getByRole('button', { name: 'Filter Words' }));
    fireEvent.change(screen.getByLabelText('Enter word to filter (e.g., US | )'), { target: { value: ' US | ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Add' }));
    const row = screen.getAllByRole('listitem')[0];
    expect(within(row).getByText('CNN')).toBeTruthy();
    expect(within(row).getByText('(US | CNN)')).toBeTruthy();
  });
});
