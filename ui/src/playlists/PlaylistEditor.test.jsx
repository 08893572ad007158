import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import '../i18n/index.js';
import { openAccess, rows } from '../library/access/testing.js';
import PlaylistEditor from './PlaylistEditor.jsx';

afterEach(() => {
  vi.useRealTimers();
  cleanup();
});

const SOURCES = [{ id: 's1', name: 'Provider One', type: 'xtream' }, { id: 's2', name: 'Portal', type: 'stalker' }];

async function openEditor({ ownerId = null, saveM3UFile = vi.fn(async () => ({ success: true })) } = {}) {
  const opened = await openAccess();
  opened.file.exec("INSERT INTO categories (category_id, source_id, category_name) VALUES ('news', 's1', 'News')");
  await opened.db.channels.bulkPut([
    { stream_id: 'a', source_id: 's1', name: 'Alpha', category_ids: '["news"]', direct_url: 'http://h/a' },
    { stream_id: 'b', source_id: 's1', name: 'Beta', category_ids: '["news"]', direct_url: 'http://h/b' },
  ]);
  const id = ownerId ?? await opened.access.createPlaylist('Mine');
  const services = {
    query: (sql, values) => opened.db.query(sql, values),
    readSources: async () => SOURCES,
    loadExport: () => import('./export.js'),
    saveM3UFile,
    exportDeps: { query: (sql, values) => opened.db.query(sql, values), getSources: async () => ({ data: SOURCES }) },
  };
  const onClose = vi.fn();
  render(<PlaylistEditor playlistId={id} name="Mine" onClose={onClose} access={opened.access} services={services} />);
  return { ...opened, id, onClose, saveM3UFile };
}

const blockCard = (name) => screen.getByText(name, { selector: '.playlist-editor-name' }).closest('.playlist-editor-block');

describe('PlaylistEditor', () => {
  it('links a category, asks for a target before combining, then combines into the target', async () => {
    const { file, id } = await openEditor();
    await screen.findByText('Playlist is Empty');
    const provider = (await screen.findByText('Provider One', { selector: '.playlist-editor-row-name' })).closest('li');
    fireEvent.click(within(provider).getByRole('button', { name: 'Expand' }));
    const news = (await screen.findByText('News')).closest('li');
    fireEvent.click(within(news).getByRole('button', { name: 'Combine category channels into target category' }));
    expect(await screen.findByText('Please select a target category in the right panel first.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'OK' }));

    fireEvent.click(within(news).getByRole('button', { name: 'Add category link to playlist' }));
    await waitFor(() => expect(blockCard('News')).toBeTruthy());
    expect(within(blockCard('News')).getByText('Provider One ·', { exact: false }).textContent).toContain('2 channels');
    fireEvent.click(screen.getByRole('button', { name: /Custom Category/ }));
    fireEvent.change(screen.getByPlaceholderText('Category name...'), { target: { value: 'Picks' } });
    fireEvent.click(screen.getByRole('button', { name: 'Create' }));
    const picks = await waitFor(() => blockCard('Picks'));
    fireEvent.click(within(picks).getByRole('button', { name: 'Target' }));
    fireEvent.click(within(news).getByRole('button', { name: 'Combine category channels into target category' }));
    expect(await screen.findByText('Successfully combined 2 channels into the target category.')).toBeTruthy();
    expect(rows(file, `SELECT stream_id FROM playlist_individual_channels WHERE playlist_id = '${id}' ORDER BY display_order`))
      .toEqual([{ stream_id: 'a' }, { stream_id: 'b' }]);
  });

  it('counts the visible playlist-level channels and lists hidden ones only with Show Hidden', async () => {
    const { access, db, id } = await openEditor();
    await db.channels.bulkPut([{ stream_id: 'h', source_id: 's1', name: 'Hidden One', category_ids: '[]', enabled: 0 }]);
    await access.addMultipleIndividualChannelsToPlaylist(id, ['a', 'h']);
    expect(await screen.findByText('Individual Channels (1)')).toBeTruthy();
    expect(screen.queryByText('Hidden One')).toBeNull();
    fireEvent.click(screen.getByRole('checkbox', { name: 'Show Hidden' }));
    expect(await screen.findByText('Hidden One')).toBeTruthy();
    expect(screen.getByText('Individual Channels (1)')).toBeTruthy();
  });

  it.each([
    ['a saved file', { success: true }, 'Playlist exported successfully!'],
    ['a failed write', { success: false, error: 'read-only folder' }, 'Export failed: read-only folder'],
  ])('reports %s after an export', async (_, answer, shown) => {
    const { saveM3UFile } = await openEditor({ saveM3UFile: vi.fn(async () => answer) });
    fireEvent.click(await screen.findByRole('button', { name: 'Export .m3u' }));
    expect(await screen.findByText(shown)).toBeTruthy();
    expect(saveM3UFile).toHaveBeenCalledWith('#EXTM3U', 'Mine');
  });

  it('shows nothing after a cancelled save, and offers no export for a Stalker source', async () => {
    const saveM3UFile = vi.fn(async () => ({ canceled: true }));
    await openEditor({ saveM3UFile });
    fireEvent.click(await screen.findByRole('button', { name: 'Export .m3u' }));
    await waitFor(() => expect(saveM3UFile).toHaveBeenCalled());
    expect(screen.queryByRole('alertdialog')).toBeNull();
    cleanup();
    await openEditor({ ownerId: 's2' });
    await screen.findByText('Portal');
    expect(screen.queryByRole('button', { name: 'Export .m3u' })).toBeNull();
  });
});
