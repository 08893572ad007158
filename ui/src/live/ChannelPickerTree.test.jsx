import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import '../i18n/index.js';
import { useSettingsStore } from '../settings/index.js';
import ChannelPickerTree from './ChannelPickerTree.jsx';
import { giveElementsSize, openDialogLibrary } from './testing.js';

beforeAll(giveElementsSize);
afterEach(() => useSettingsStore.setState({ maxSearchResults: 1000 }));

// The drawn rows: a source heading as "# name", a channel as "name mark".
const shownRows = (container) => [...container.querySelectorAll('.picker-group, .picker-channel')].map((row) => (
  row.classList.contains('picker-group') ? `# ${row.textContent}`
    : `${row.querySelector('.picker-label').textContent} ${row.querySelector('.picker-mark').textContent}`));

async function renderPicker(props = {}) {
  const { services } = await openDialogLibrary();
  const onPick = vi.fn();
  const view = render(<ChannelPickerTree isMember={(id) => id === 'b'} onPick={onPick} services={services} {...props} />);
  await screen.findByRole('button', { name: /Provider One/ });
  return { ...view, onPick };
}

describe('the channel picker tree', { timeout: 60_000 }, () => {
  it('lists enabled sources, their enabled categories and enabled channels, members marked', async () => {
    const { container, onPick } = await renderPicker();
    expect(screen.queryByText('Switched Off')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: /Provider One/ }));
    expect(screen.queryByText('Hidden')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'News' }));
    await waitFor(() => expect(shownRows(container)).toEqual(['News 1 +', 'News 3 +', 'Zulu News ✓']));
    fireEvent.click(container.querySelector('[data-stream-id="a"]'));
    expect(onPick).toHaveBeenCalledWith(expect.objectContaining({ stream_id: 'a', source_id: 's1', name: 'News 1' }));
  });

  it.each([
    ['two characters leave the tree', 'ne', 1000, []],
    ['three characters search enabled channels of enabled categories and sources, grouped by source', 'new', 1000,
      ['# Provider One', 'News 1 +', 'Zulu News ✓', 'News 3 +', '# Provider Two', 'Sport News +']],
    ['the result count stops at maxSearchResults', 'new', 2, ['# Provider One', 'News 1 +', 'Zulu News ✓']],
  ])('search: %s', async (_, text, max, expected) => {
    useSettingsStore.setState({ maxSearchResults: max });
    const { container } = await renderPicker();
    fireEvent.change(screen.getByRole('searchbox'), { target: { value: text } });
    if (expected.length === 0) {
      expect(screen.queryByText('Searching…')).toBeNull();
      expect(screen.getByRole('button', { name: /Provider Two/ })).toBeTruthy();
    } else {
      await waitFor(() => expect(shownRows(container)).toEqual(expected));
    }
  });

  it('says when a search finds nothing', async () => {
    await renderPicker();
    fireEvent.change(screen.getByRole('searchbox'), { target: { value: 'xyz' } });
    expect(await screen.findByText('No results for "xyz"')).toBeTruthy();
  });
});
