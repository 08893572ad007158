import { beforeAll, describe, expect, it, vi } from 'vitest';
import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import '../i18n/index.js';
import { rows } from '../library/access/testing.js';
import CreateCustomOptionDialog from './CreateCustomOptionDialog.jsx';
import CustomGroupManager from './CustomGroupManager.jsx';
import { sourceCategoryLine } from './channelData.js';
import { sortChannelsAZ } from './sortAZ.js';
import { giveElementsSize, openDialogLibrary } from './testing.js';

beforeAll(giveElementsSize);

const inGroup = (container) => [...container.querySelectorAll('.group-members .live-dialog-name')].map((n) => n.textContent);
const stored = (file) => rows(file, "SELECT stream_id FROM custom_group_channels WHERE group_id = 'id-1' ORDER BY display_order")
  .map((row) => row.stream_id);
const rowOf = (container, streamId) => within(container.querySelector(`.group-members [data-stream-id="${streamId}"]`));

// A group "Mine" holding a, f, c (News 1, Sport News, News 3).
async function openManager(replace = {}) {
  const opened = await openDialogLibrary();
  await opened.access.createCustomGroup('Mine');
  await opened.access.addChannelsToCustomGroup('id-1', ['a', 'f', 'c']);
  const access = { ...opened.access, reorderCustomGroup: vi.fn(opened.access.reorderCustomGroup), ...replace };
  const view = render(<CustomGroupManager groupId="id-1" groupName="Mine" onClose={() => {}} access={access} services={opened.services} />);
  await waitFor(() => expect(inGroup(view.container)).toEqual(['News 1', 'Sport News', 'News 3']));
  return { ...opened, ...view, access };
}

describe('the custom group manager', { timeout: 60_000 }, () => {
  it.each([
    ['Move to top on the first row changes nothing', (c) => rowOf(c, 'a').getByRole('button', { name: 'Move to top' }), null],
    ['Move to bottom on the last row changes nothing', (c) => rowOf(c, 'c').getByRole('button', { name: 'Move to bottom' }), null],
    ['Move to top on the last row', (c) => rowOf(c, 'c').getByRole('button', { name: 'Move to top' }), ['c', 'a', 'f']],
    ['Sort A-Z', () => screen.getByRole('button', { name: 'Sort A-Z' }), ['a', 'c', 'f']],
    ['Remove', (c) => rowOf(c, 'f').getByRole('button', { name: 'Remove' }), ['a', 'c']],
  ])('%s: shown at once and stored', async (_, button, expected) => {
    const { container, file, access } = await openManager();
    const target = button(container);
    if (expected === null) expect(target.disabled).toBe(true);
    fireEvent.click(target);
    const names = { a: 'News 1', c: 'News 3', f: 'Sport News' };
    if (expected === null) {
      expect(inGroup(container)).toEqual(['News 1', 'Sport News', 'News 3']);
      expect(access.reorderCustomGroup).not.toHaveBeenCalled();
      expect(stored(file)).toEqual(['a', 'f', 'c']);
    } else {
      expect(inGroup(container)).toEqual(expected.map((id) => names[id]));
      await waitFor(() => expect(stored(file)).toEqual(expected));
    }
  });

  it.each([
    ['is stored and stays', null, ['News 1', 'Sport News', 'News 3', 'Zulu News'], ['a', 'f', 'c', 'b']],
    ['that fails takes its row away again', () => Promise.reject(new Error('locked')), ['News 1', 'Sport News', 'News 3'], ['a', 'f', 'c']],
  ])('a channel added from the tree %s', async (_, failingAdd, shown, kept) => {
    const { container, file } = await openManager(failingAdd ? { addChannelsToCustomGroup: vi.fn(failingAdd) } : {});
    fireEvent.click(screen.getByRole('button', { name: /Provider One/ }));
    fireEvent.click(screen.getByRole('button', { name: 'News' }));
    const pick = await waitFor(() => {
      const found = container.querySelector('.channel-picker [data-stream-id="b"]');
      expect(found).toBeTruthy();
      return found;
    });
    fireEvent.click(pick);
    expect(inGroup(container)).toContain('Zulu News');
    await waitFor(() => expect(inGroup(container)).toEqual(shown));
    await waitFor(() => expect(stored(file)).toEqual(kept));
  });

  it.each([
    ['Enter stores the trimmed name', '  Films  ', 'Enter', 'Films'],
    ['Escape keeps the stored name and leaves the dialog open', 'Films', 'Escape', 'Mine'],
    ['an unchanged name is not written', ' Mine ', 'Enter', 'Mine'],
  ])('renaming in place: %s', async (_, typed, key, expected) => {
    const onClose = vi.fn();
    const opened = await openDialogLibrary();
    await opened.access.createCustomGroup('Mine');
    const access = { ...opened.access, renameCustomGroup: vi.fn(opened.access.renameCustomGroup) };
    render(<CustomGroupManager groupId="id-1" groupName="Mine" onClose={onClose} access={access} services={opened.services} />);
    fireEvent.click(screen.getByRole('button', { name: 'Rename group' }));
    const field = screen.getByRole('textbox', { name: 'Rename group' });
    fireEvent.change(field, { target: { value: typed } });
    fireEvent.keyDown(field, { key });
    expect(screen.getByRole('button', { name: 'Rename group' }).textContent).toContain(expected);
    expect(access.renameCustomGroup).toHaveBeenCalledTimes(expected === 'Mine' ? 0 : 1);
    await waitFor(() => expect(rows(opened.file, 'SELECT name FROM custom_groups')).toEqual([{ name: expected }]));
    expect(onClose).not.toHaveBeenCalled();
  });
});

describe('A-Z order and the source line', () => {
  const named = (list) => list.map(([name, alias]) => ({ name, alias }));
  it.each([
    ['numbers compare as numbers', [['Channel 10'], ['channel 2'], ['Channel 1']], ['Channel 1', 'channel 2', 'Channel 10']],
    ['accents and case do not order, so equals keep their order', [['Éclair'], ['beta'], ['eclair'], ['Alpha']], ['Alpha', 'beta', 'Éclair', 'eclair']],
    ['the alias, trimmed, comes before the name', [['Zed', '  Able '], ['Bee'], ['Abz', '']], ['Zed', 'Abz', 'Bee']],
  ])('%s', (_, input, expected) => {
    expect(sortChannelsAZ(named(input)).map((channel) => channel.name)).toEqual(expected);
  });

  it.each([
    [{ source_id: 's1', category_ids: '["c2","c1"]' }, 'Provider → Kids'],
    [{ source_id: 's9', category_ids: '["c9"]' }, 's9 → c9'],
    [{ source_id: null, category_ids: '[]' }, 'Unknown → —'],
  ])('%j reads %j', (channel, expected) => {
    const sources = new Map([['s1', 'Provider']]);
    const categories = new Map([['c1', 'News'], ['c2', 'Kids']]);
    expect(sourceCategoryLine(channel, sources, categories, 'Unknown')).toBe(expected);
  });
});

describe('the create dialog', () => {
  it('starts every opening on the group tab with an empty name, and creates with the trimmed name', () => {
    const onCreateGroup = vi.fn();
    const onCreatePlaylist = vi.fn();
    const onClose = vi.fn();
    const dialog = (isOpen) => (
      <CreateCustomOptionDialog isOpen={isOpen} onClose={onClose} onCreateGroup={onCreateGroup} onCreatePlaylist={onCreatePlaylist} />
    );
    const { rerender } = render(dialog(true));
    fireEvent.click(screen.getByRole('tab', { name: 'Custom Playlist' }));
    const playlistName = screen.getByPlaceholderText('Playlist name...');
    expect(document.activeElement).toBe(playlistName);
    fireEvent.change(playlistName, { target: { value: 'Half typed' } });
    rerender(dialog(false));
    rerender(dialog(true));

    const field = screen.getByPlaceholderText('Group name...');
    expect(screen.getByRole('tab', { name: 'Custom Group' }).getAttribute('aria-selected')).toBe('true');
    expect(field.value).toBe('');
    expect(document.activeElement).toBe(field);
    fireEvent.change(field, { target: { value: '   ' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(screen.getByRole('button', { name: 'Create' }).disabled).toBe(true);
    fireEvent.change(field, { target: { value: '  Sports  ' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(onCreateGroup).toHaveBeenCalledWith('Sports');
    expect(onCreatePlaylist).not.toHaveBeenCalled();
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['Escape', () => fireEvent.keyDown(window, { key: 'Escape' })],
    ['Cancel', () => fireEvent.click(screen.getByRole('button', { name: 'Cancel' }))],
    ['a press on the backdrop', () => fireEvent.mouseDown(document.querySelector('.modal-backdrop'))],
  ])('closes on %s without creating', (_, close) => {
    const onClose = vi.fn();
    const onCreateGroup = vi.fn();
    render(<CreateCustomOptionDialog isOpen onClose={onClose} onCreateGroup={onCreateGroup} onCreatePlaylist={() => {}} />);
    fireEvent.change(screen.getByPlaceholderText('Group name...'), { target: { value: 'Kept?' } });
    close();
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(onCreateGroup).not.toHaveBeenCalled();
  });
});
