import { describe, expect, it, vi } from 'vitest';
import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import '../i18n/index.js';
import { openLibrary } from '../test/libraryHarness.js';
import ShowChannelPicker from './ShowChannelPicker.jsx';
import { searchTextOfNetwork } from './channelRows.js';

const SOURCES = [{ id: 's1', name: 'Home TV' }, { id: 's2', name: 'Off TV', enabled: false }];

async function openPicker(props = {}) {
  const { db, file } = await openLibrary();
  file.exec(`
    INSERT INTO categories (category_id, source_id, category_name, enabled) VALUES
      ('news', 's1', 'News', 1), ('kids', 's1', 'Kids', 0), ('other', 's2', 'Other', 1);
    INSERT INTO channels (stream_id, source_id, name, category_ids, enabled) VALUES
      ('1', 's1', 'CBS New York', '["news"]', 1),
      ('2', 's1', 'CBS Kids', '["kids"]', 1),
      ('3', 's1', 'CBS Off', '["news"]', 0),
      ('4', 's2', 'CBS Elsewhere', '["other"]', 1),
      ('5', 's1', 'Local News', 'news, kids', 1);
  `);
  const onSelect = vi.fn();
  const onClose = vi.fn();
  render(<ShowChannelPicker db={db} listSources={async () => SOURCES} onSelect={onSelect} onClose={onClose} {...props} />);
  return { file, onSelect, onClose };
}

const search = () => screen.getByPlaceholderText('Search channels…');
const channelSelects = (file) => file.statements.filter((sql) => sql.startsWith('SELECT * FROM channels WHERE source_id'));

describe('ShowChannelPicker', () => {
  it.each([
    ['CBS (US)', 'CBS'],
    ['  ABC  ( Australia ) ', 'ABC'],
    ['(US)', '(US)'],
    ['BBC One', 'BBC One'],
    [null, ''],
  ])('network %j opens with the search %j', (network, expected) => {
    expect(searchTextOfNetwork(network)).toBe(expected);
  });

  it('searches the network name in enabled sources and categories only, and hands over the pick', async () => {
    const { onSelect, onClose } = await openPicker({ networkName: 'CBS (US)' });
    expect(search().value).toBe('CBS');
    await screen.findByText('CBS New York');
    expect(screen.queryByText('CBS Kids')).toBeNull();
    expect(screen.queryByText('CBS Off')).toBeNull();
    expect(screen.queryByText('CBS Elsewhere')).toBeNull();
    expect(screen.getByRole('button', { name: 'Set Channel' }).disabled).toBe(true);
    fireEvent.click(screen.getByText('CBS New York'));
    expect(screen.getByText(/New selection/).textContent).toBe('New selection: CBS New York');
    fireEvent.click(screen.getByRole('button', { name: 'Set Channel' }));
    expect(onSelect).toHaveBeenCalledWith(expect.objectContaining({ stream_id: '1', name: 'CBS New York' }));
    expect(onClose).toHaveBeenCalled();
  });

  it('one character finds nothing; two start the search', async () => {
    await openPicker();
    await screen.findByText('Home TV');
    fireEvent.change(search(), { target: { value: 'L' } });
    expect(screen.getByText('No results for "L"')).toBeTruthy();
    fireEvent.change(search(), { target: { value: 'Lo' } });
    expect(await screen.findByText('Local News')).toBeTruthy();
  });

  it('loads a category\'s channels once however often it is opened', async () => {
    const { file } = await openPicker();
    fireEvent.click(await screen.findByText('Home TV'));
    expect(screen.getByText('1 cats')).toBeTruthy();
    const news = screen.getByText('News');
    fireEvent.click(news);
    expect(await screen.findByText('Local News')).toBeTruthy();
    expect(screen.getByText('CBS New York')).toBeTruthy();
    fireEvent.click(news);
    fireEvent.click(news);
    await screen.findByText('Local News');
    expect(channelSelects(file)).toHaveLength(1);
  });

  it.each([
    ['without a current channel there is no clearing', null],
    ['with one, clearing hands over none', 'CBS New York'],
  ])('%s', async (_, current) => {
    const { onSelect, onClose } = await openPicker({ currentChannelName: current });
    await screen.findByText('Home TV');
    const clear = screen.queryByRole('button', { name: 'Clear Channel' });
    if (!current) {
      expect(clear).toBeNull();
      return;
    }
    expect(screen.getByText(/^Current/).textContent).toBe(`Current: ${current}`);
    fireEvent.click(clear);
    expect(onSelect).toHaveBeenCalledWith(null);
    expect(onClose).toHaveBeenCalled();
  });

  it('the backdrop closes without choosing', async () => {
    const { onSelect, onClose } = await openPicker();
    await screen.findByText('Home TV');
    fireEvent.click(document.querySelector('.scp-backdrop'));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(onSelect).not.toHaveBeenCalled();
  });
});
