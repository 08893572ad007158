import { describe, expect, it } from 'vitest';
import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import '../i18n/index.js';
import EpgMatchesViewer from './EpgMatchesViewer.jsx';

const channel = (i) => ({ key: `s1_${i}`, name: `Channel ${String(i).padStart(3, '0')}`, icon: '', guideId: `c${i}.tv`, sourceId: 's1', streamId: `s1_${i}` });

function fakeReader({ matched = 250, cached = [] } = {}) {
  const asked = [];
  return {
    asked,
    matchedChannels: async (ids) => { asked.push(['matched', ids.length]); return Array.from({ length: matched }, (_, i) => channel(i + 1)); },
    cacheChannels: async (linkId) => { asked.push(['cache', linkId]); return cached; },
    programs: async (row) => {
      asked.push(['programs', row.key]);
      return [{ id: 'p', title: `News on ${row.name}`, start: '2024-05-01T18:00:00Z', end: '2024-05-01T19:00:00Z', subtitle: null, description: null }];
    },
  };
}

const link = (extra = {}) => ({ id: 'L1', name: 'Shared', lastSyncResult: { matchedStreamIds: ['s1_1', 's1_2'] }, ...extra });
const rows = () => screen.queryAllByRole('option');

// jsdom lays nothing out: the list's sizes are given as the scroll would find them.
function scrollList(scrollTop) {
  const list = screen.getByRole('listbox');
  Object.defineProperty(list, 'scrollHeight', { configurable: true, value: 5000 });
  Object.defineProperty(list, 'clientHeight', { configurable: true, value: 400 });
  list.scrollTop = scrollTop;
  fireEvent.scroll(list);
}

describe('the matches viewer', () => {
  it.each([
    ['keeps its whole guide', true, ['Matched (250)', 'All EPG Channels']],
    ['does not keep its guide', false, ['Matched (250)']],
  ])('offers the guide channels only for a link that %s', async (_name, saveEntireEpg, tabs) => {
    render(<EpgMatchesViewer link={link({ saveEntireEpg })} reader={fakeReader()} onClose={() => {}} />);
    await screen.findByText('Channel 001', { selector: '.epg-matches-row-name' });
    expect(screen.getAllByRole('tab').map((tab) => tab.textContent)).toEqual(tabs);
  });

  it('shows 100 rows, 100 more only near the end, and 100 again after a search', async () => {
    render(<EpgMatchesViewer link={link()} reader={fakeReader()} onClose={() => {}} />);
    await screen.findByText('Channel 001', { selector: '.epg-matches-row-name' });
    expect(rows()).toHaveLength(100);
    scrollList(4000); // 600 px from the end
    expect(rows()).toHaveLength(100);
    scrollList(4500); // exactly 100 px from the end
    expect(rows()).toHaveLength(200);
    scrollList(4600);
    expect(rows()).toHaveLength(250);
    scrollList(4600);
    expect(rows()).toHaveLength(250);
    fireEvent.change(screen.getByRole('searchbox'), { target: { value: 'channel' } });
    expect(rows()).toHaveLength(100);
    fireEvent.change(screen.getByRole('searchbox'), { target: { value: 'nothing' } });
    expect(screen.getByText('No matching channels found')).toBeTruthy();
  });

  it('selects the first row and shows its programmes; another row shows its own', async () => {
    const reader = fakeReader({ matched: 3 });
    render(<EpgMatchesViewer link={link()} sourceNames={new Map([['s1', 'Provider']])} reader={reader} onClose={() => {}} />);
    expect(await screen.findByText('News on Channel 001')).toBeTruthy();
    expect(rows()[0].getAttribute('aria-selected')).toBe('true');
    expect(screen.getByText('Source: Provider')).toBeTruthy();
    expect(screen.getByText('EPG ID: c1.tv')).toBeTruthy();
    fireEvent.click(rows()[2]);
    expect(await screen.findByText('News on Channel 003')).toBeTruthy();
    expect(reader.asked).toEqual([['matched', 2], ['programs', 's1_1'], ['programs', 's1_3']]);
  });

  it('tells an empty link, an empty cache and a channel without programmes apart', async () => {
    const reader = { ...fakeReader({ matched: 0 }), programs: async () => [] };
    const first = render(<EpgMatchesViewer link={link({ saveEntireEpg: true })} reader={reader} onClose={() => {}} />);
    expect(await screen.findByText('No channels matched yet')).toBeTruthy();
    expect(screen.getByText('Select a channel from the left sidebar to view its EPG program timeline.')).toBeTruthy();
    act(() => screen.getByRole('tab', { name: 'All EPG Channels' }).click());
    expect(await screen.findByText('No channels in EPG cache')).toBeTruthy();
    expect(screen.getByRole('searchbox').placeholder).toBe('Search all EPG channels...');
    first.unmount();

    const withCache = { ...reader, cacheChannels: async () => [{ key: 'a.tv', name: 'Alpha', icon: '', guideId: 'a.tv', cached: true }] };
    render(<EpgMatchesViewer link={link({ id: 'L2', saveEntireEpg: true })} reader={withCache} onClose={() => {}} />);
    act(() => screen.getByRole('tab', { name: 'All EPG Channels' }).click());
    await waitFor(() => expect(screen.getByText('EPG ID (tvg-id): a.tv')).toBeTruthy());
    expect(await screen.findByText('No programs found in database for this channel.')).toBeTruthy();
  });
});
