import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import '../../i18n/index.js';
import { SqlJsFile } from '../../test/sqljsDatabase.js';
import { installSqlService } from '../../test/sqlService.js';
import { giveEveryBoxSize } from '../../test/boxes.js';
import { db } from '../../library/index.js';
import { useSettingsStore } from '../../settings/store.js';
import { DataVersionProvider } from '../../epg/dataVersion.jsx';
import GuideView from '../GuideView.jsx';

const M = 60_000;
let file;

beforeAll(async () => {
  giveEveryBoxSize(1200, 600);
  file = await SqlJsFile.create();
  installSqlService(file);
  window.storage = { getSources: async () => ({ success: true, data: [{ id: 's1', name: 'Loopback', type: 'm3u' }] }) };
  useSettingsStore.setState({ layoutSettingsLoaded: true });
  await db.execute("INSERT INTO categories (category_id, source_id, category_name) VALUES ('c1', 's1', 'News Desk')");
  for (const [id, name] of [['s1_1', 'Alpha News'], ['s1_2', 'Beta Sport']]) {
    await db.execute("INSERT INTO channels (stream_id, source_id, name, category_ids, enabled) VALUES (?, 's1', ?, '[\"c1\"]', 1)", [id, name]);
  }
  const now = Date.now();
  const at = (minutes) => new Date(now + minutes * M).toISOString();
  // Six goal shows still to end on Beta Sport, one of them running, and one long over.
  const shows = [[60, 90], [-10, 50], [120, 150], [200, 230], [300, 330], [400, 430], [-120, -60]];
  for (const [i, [from, to]] of shows.entries()) {
    await db.execute('INSERT INTO programs (id, stream_id, title, start, "end", source_id) VALUES (?, ?, ?, ?, ?, ?)',
      [`goal_${i}`, 's1_2', `Goal Show ${i}`, at(from), at(to), 's1']);
  }
  await db.execute('INSERT INTO programs (id, stream_id, title, start, "end", source_id) VALUES (?, ?, ?, ?, ?, ?)',
    ['story', 's1_2', 'Alpha Story', at(30), at(60), 's1']);
}, 60_000);

beforeEach(() => installSqlService(file));
afterEach(cleanup);

const SLOW = { timeout: 15_000 };
const renderSearch = (props) => render(
  <DataVersionProvider><GuideView visible onPlayChannel={vi.fn()} onClose={vi.fn()} {...props} /></DataVersionProvider>,
);
const tabTexts = () => screen.queryAllByRole('tab').map((tab) => tab.textContent);

describe('guide search view', { timeout: 60_000 }, () => {
  it.each([
    ['channels', '1 result', []],
    ['both', '2 results', ['📺 Channels (1)', 'Live Now EPG (0)', 'Upcoming EPG (1)']],
  ])('scope %s: "Alpha" counts %s with the tabs %j', async (scope, count, tabs) => {
    renderSearch({ searchQuery: 'Alpha', advancedSearch: { query: 'Alpha', choice: { advancedSearchScope: scope } } });
    await waitFor(() => expect(screen.getByText(count)).toBeTruthy(), SLOW);
    await waitFor(() => expect(tabTexts()).toEqual(tabs), SLOW);
    expect(screen.getAllByText('Alpha News').length).toBeGreaterThan(0);
  });

  it('shows four slots of six matches, the running one first; a right-click asks for the programme menu', async () => {
    const onProgramContextMenu = vi.fn();
    const { container } = renderSearch({ searchQuery: 'Goal', onProgramContextMenu });
    await waitFor(() => expect(tabTexts()).toEqual(['📺 Channels (0)', 'Live Now EPG (1)', 'Upcoming EPG (0)']), SLOW);
    expect(screen.getByText('No results found')).toBeTruthy();
    fireEvent.click(screen.getByRole('tab', { name: /Live Now EPG/ }));
    await waitFor(() => expect(container.querySelectorAll('.search-program-slot')).toHaveLength(4), SLOW);
    const slots = [...container.querySelectorAll('.search-program-slot')];
    expect(slots.map((slot) => slot.querySelector('.search-slot-title').textContent))
      .toEqual(['Goal Show 1', 'Goal Show 0', 'Goal Show 2', 'Goal Show 3']);
    expect(slots[0].classList.contains('live')).toBe(true);
    expect(slots[0].textContent).toContain('50m left');
    expect(slots[1].textContent).toContain('30m');

    fireEvent.contextMenu(slots[1], { clientX: 40, clientY: 50 });
    expect(onProgramContextMenu).toHaveBeenCalledWith(
      expect.objectContaining({ id: 'goal_0' }), expect.objectContaining({ stream_id: 's1_2' }), { x: 40, y: 50 },
    );
  });
});
