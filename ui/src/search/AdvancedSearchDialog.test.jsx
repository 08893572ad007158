import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import '../i18n/index.js';
import { openAccess } from '../library/access/testing.js';
import AdvancedSearchDialog from './AdvancedSearchDialog.jsx';

afterEach(cleanup);

async function openDialog(initial = {}) {
  const opened = await openAccess();
  opened.file.exec(`INSERT INTO categories (category_id, source_id, category_name) VALUES
    ('news', 's1', 'News'), ('film', 's2', 'Film')`);
  const services = {
    query: (sql, values) => opened.db.query(sql, values),
    readSources: async () => [{ id: 's1', name: 'One' }, { id: 's2', name: 'Two' }],
    storage: { getItem: () => null },
  };
  const onAccept = vi.fn();
  render(<AdvancedSearchDialog isOpen initial={initial} onAccept={onAccept} onClose={() => {}} services={services} />);
  await screen.findByText('One');
  return { onAccept };
}

describe('AdvancedSearchDialog', () => {
  it('keeps Search off for one character and hands over the choice', async () => {
    const { onAccept } = await openDialog({ scope: 'epg', categoryIds: ['film'], sourceIds: ['s2'] });
    const field = screen.getByPlaceholderText('Type at least 2 characters...');
    const search = screen.getByRole('button', { name: 'Search' });
    fireEvent.change(field, { target: { value: ' a ' } });
    expect(search.disabled).toBe(true);
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(onAccept).not.toHaveBeenCalled();

    fireEvent.change(field, { target: { value: ' ab ' } });
    // The entry holding a chosen category starts expanded.
    expect(screen.getByText('Film')).toBeTruthy();
    const one = screen.getByText('One').closest('li');
    fireEvent.click(within(one).getByRole('button', { name: 'Expand' }));
    fireEvent.click(within(one).getByRole('checkbox', { name: /News/ }));
    fireEvent.click(screen.getByRole('button', { name: 'Channels' }));
    fireEvent.click(screen.getByRole('switch'));
    fireEvent.click(search);
    expect(onAccept).toHaveBeenCalledWith({
      query: 'ab', scope: 'channels', sourceIds: ['s2', 's1'], categoryIds: ['film', 'news'], useForRegular: true,
    });
  });
});
