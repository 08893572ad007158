import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import '../../i18n/index.js';
import { openLibrary } from '../../test/libraryHarness.js';
import { giveEveryBoxSize } from '../../test/boxes.js';
import { useSettingsStore } from '../../settings/store.js';
import { createEpgStore } from '../epgStore.js';
import EpgEditorModal from './EpgEditorModal.jsx';

let db;
let file;
let services;

beforeAll(() => giveEveryBoxSize(800, 600));

beforeEach(async () => {
  ({ db, file } = await openLibrary());
  services = {
    store: createEpgStore({ db, now: () => 0, globalEpgLinks: () => [] }),
    now: () => 0,
    readChannel: (id) => db.channels.get(id),
    updateAlias: async () => {},
    query: (sql, params) => db.query(sql, params),
    readSources: async () => [{ id: 's1', name: 'Home' }, { id: 's2', name: 'Away' }],
  };
  useSettingsStore.setState({ epgAutomatchEnabledOnly: false, epgAutomatchCleanNames: false, globalEpgLinks: [] });
});
afterEach(() => vi.useRealTimers());

const overrideOf = (id) => file.run(`SELECT * FROM epg_channel_overrides WHERE stream_id = '${id}'`)[0];
const addChannel = (id, name, source = 's1') => db.execute(
  "INSERT INTO channels (stream_id, source_id, name, category_ids) VALUES (?, ?, ?, '[]')", [id, source, name]);
const addGuide = (id, name, source = 's1') => db.execute(
  'INSERT INTO epg_channels (id, display_name, icon_url, source_id) VALUES (?, ?, ?, ?)', [id, name, `http://logo/${id}.png`, source]);
const openTab = async (name, props = {}) => {
  render(<EpgEditorModal sourceId="s1" sourceName="Home" onClose={() => {}} services={services} {...props} />);
  fireEvent.click(await screen.findByRole('tab', { name: new RegExp(`^${name}`) }));
};

describe('the EPG Search tab', () => {
  it('reads nothing for a query of blanks', async () => {
    const searchEpgChannels = vi.fn(async () => []);
    services.store = { ...services.store, searchEpgChannels };
    vi.useFakeTimers();
    render(<EpgEditorModal sourceId="s1" onClose={() => {}} services={services} />);
    fireEvent.click(screen.getByRole('tab', { name: 'EPG Search' }));
    fireEvent.change(screen.getByPlaceholderText('Search EPG channels…'), { target: { value: '   ' } });
    await act(async () => { vi.advanceTimersByTime(1_000); });
    expect(searchEpgChannels).not.toHaveBeenCalled();
    expect(screen.getByText(/Type to search or click/)).toBeTruthy();
  });

  it('applies a guide channel to the open channel and shows it on the Channel tab', async () => {
    await addChannel('c1', 'Nova Sport');
    await addGuide('nova.sport', 'Nova Sport', 's1');
    await db.execute("INSERT INTO programs (id, stream_id, title, start, \"end\", source_id) VALUES ('p1', 'x', 'Match', '2024-01-01T10:00:00.000Z', '2024-01-01T11:00:00.000Z', 's1')");
    const channel = { stream_id: 'c1', name: 'Nova Sport', source_id: 's1', stream_icon: '' };
    await openTab('EPG Search', { channel });
    fireEvent.click(screen.getByRole('button', { name: 'EPG Names' }));
    fireEvent.change(screen.getByPlaceholderText('Search EPG channels…'), { target: { value: 'nova sport' } });
    const result = (await screen.findByText('nova.sport')).closest('li');
    expect(within(result).getByTitle('Match score: 120%').className).toContain('high');
    fireEvent.click(within(result).getByRole('button', { name: 'Apply' }));
    await waitFor(() => expect(screen.getByPlaceholderText('e.g. BBC.One.uk').value).toBe('nova.sport'));
    expect(screen.getByText('✓ Saved')).toBeTruthy();
    expect(overrideOf('c1')).toMatchObject({ epg_channel_id: 'nova.sport', stream_icon: 'http://logo/nova.sport.png', epg_source_id: 's1' });
  });
});

describe('the Automatch Missing tab', () => {
  beforeEach(async () => {
    await addChannel('c1', 'Echo One');
    await addChannel('c2', 'Echo Two');
    await addGuide('echo.one', 'Echo One');
    await addGuide('echo.two', 'Echo Two');
  });

  const runOver = async (props = {}) => {
    await openTab('Automatch Missing', props);
    const run = await screen.findByRole('button', { name: 'Auto-Match Missing in Source' });
    await waitFor(() => expect(run.disabled).toBe(false));
    fireEvent.click(screen.getByRole('button', { name: 'EPG Names' }));
    fireEvent.click(run);
    await screen.findByText(/Echo Two → Echo Two/);
  };
  const lineOf = (text) => screen.getByText(new RegExp(text)).closest('.epg-automatch-line');

  it('leaves a channel mapped by hand since the run alone, on Unmatch and on Undo all', async () => {
    await runOver();
    expect(overrideOf('c1').epg_channel_id).toBe('echo.one');
    await db.execute("UPDATE epg_channel_overrides SET epg_channel_id = 'hand.pick' WHERE stream_id = 'c1'");

    fireEvent.click(within(lineOf('Echo One →')).getByRole('button', { name: 'Unmatch' }));
    await within(lineOf('Echo One →')).findByText('Matched by hand since this run — left untouched');

    fireEvent.click(screen.getByRole('button', { name: 'Undo all matches' }));
    expect(overrideOf('c2').epg_channel_id).toBe('echo.two');
    fireEvent.click(screen.getByRole('button', { name: 'Undo all 2 matches?' }));
    await within(lineOf('Echo Two →')).findByText('unmatched');
    expect(overrideOf('c2')).toBeUndefined();
    expect(overrideOf('c1').epg_channel_id).toBe('hand.pick');
    expect(within(lineOf('Echo One →')).getByText('Matched by hand since this run — left untouched')).toBeTruthy();
    expect(within(lineOf('Echo One →')).getByRole('button', { name: 'Unmatch' })).toBeTruthy();
  });

  it('carries a match of the open channel and its take-back into the Channel tab', async () => {
    await runOver({ channel: { stream_id: 'c1', name: 'Echo One', source_id: 's1', stream_icon: '' } });
    fireEvent.click(screen.getByRole('tab', { name: 'Channel' }));
    await waitFor(() => expect(screen.getByPlaceholderText('e.g. BBC.One.uk').value).toBe('echo.one'));
    fireEvent.click(screen.getByRole('tab', { name: /^Automatch Missing/ }));
    fireEvent.click(within(lineOf('Echo One →')).getByRole('button', { name: 'Unmatch' }));
    await within(lineOf('Echo One →')).findByText('unmatched');
    fireEvent.click(screen.getByRole('tab', { name: 'Channel' }));
    expect(screen.getByPlaceholderText('e.g. BBC.One.uk').value).toBe('');
  });

  it('lists a name fitting two feeds on the worklist, badged, and applies the choice locked to its feed', async () => {
    useSettingsStore.setState({ epgAutomatchCleanNames: true });
    await addChannel('c3', 'UK: Nova Sport HD');
    await addGuide('nova.a', 'Nova Sport', 's1');
    await addGuide('nova.b', 'Nova Sport HD', 's2');
    await openTab('Automatch Missing');
    const run = await screen.findByRole('button', { name: 'Auto-Match Missing in Source' });
    await waitFor(() => expect(run.disabled).toBe(false));
    fireEvent.click(screen.getByRole('button', { name: 'EPG Names' }));
    fireEvent.click(screen.getByRole('button', { name: 'All EPG Sources' }));
    fireEvent.click(run);
    await screen.findByText('Ambiguous — choose the right feed (1)');
    expect(screen.getByRole('tab', { name: /^Automatch Missing/ }).textContent).toBe('Automatch Missing1');
    fireEvent.click(screen.getByTitle('Away — Nova Sport HD'));
    await waitFor(() => expect(screen.queryByText(/Ambiguous — choose/)).toBeNull());
    expect(overrideOf('c3')).toMatchObject({ epg_channel_id: 'nova.b', epg_source_id: 's2' });
    await waitFor(() => expect(screen.getByRole('tab', { name: /^Automatch Missing/ }).textContent).toBe('Automatch Missing'));
  });

  it('takes one match back and counts it', async () => {
    await runOver();
    const figure = (label) => screen.getByText(label, { selector: '.epg-automatch-figure span' }).previousSibling.textContent;
    expect(figure('matched')).toBe('2');
    fireEvent.click(within(lineOf('Echo One →')).getByRole('button', { name: 'Unmatch' }));
    await within(lineOf('Echo One →')).findByText('unmatched');
    expect(figure('matched')).toBe('1');
    expect(overrideOf('c1')).toBeUndefined();
    expect(screen.getByRole('button', { name: 'Undo all matches' })).toBeTruthy();
  });
});

describe('the Matches tab', () => {
  beforeEach(async () => {
    for (const [id, name, source] of [['a', 'Alpha', 's1'], ['b', 'Bravo', 's1'], ['c', 'Charlie', 's2']]) await addChannel(id, name, source);
    await db.execute(`INSERT INTO epg_channel_overrides (stream_id, epg_channel_id, epg_source_id, stream_icon) VALUES
      ('a', 'alpha.tv', 's1', NULL), ('b', NULL, NULL, 'logo.png'), ('c', 'charlie.tv', 's1', NULL)`);
  });
  const nodeRow = (label) => screen.getByText(label, { selector: '.epg-matches-node .epg-matches-name' }).closest('.epg-matches-row');

  it('arms "Release all locks" per node without writing, and releases on the second press', async () => {
    await openTab('Matches');
    await screen.findByText('Home');
    await waitFor(() => expect(screen.getByRole('tab', { name: /^Matches/ }).textContent).toBe('Matches3'));
    fireEvent.click(within(nodeRow('Home')).getByRole('button', { name: 'Release all locks' }));
    expect(within(nodeRow('Home')).getByRole('button', { name: 'Confirm release' })).toBeTruthy();
    fireEvent.click(within(nodeRow('Away')).getByRole('button', { name: 'Release all locks' }));
    expect(within(nodeRow('Home')).getByRole('button', { name: 'Release all locks' })).toBeTruthy();
    expect(overrideOf('a').epg_source_id).toBe('s1');
    fireEvent.click(within(nodeRow('Away')).getByRole('button', { name: 'Confirm release' }));
    await waitFor(() => expect(within(nodeRow('Away')).queryByRole('button', { name: /Release/ })).toBeNull());
    expect(overrideOf('c').epg_source_id).toBeNull();
    expect(overrideOf('a').epg_source_id).toBe('s1');
  });

  it('lists a channel under each of its categories, by alias else name, and counts it once', async () => {
    await db.execute(`INSERT INTO categories (category_id, source_id, category_name, alias) VALUES
      ('n', 's1', 'news', 'News'), ('s', 's1', 'Sport', NULL)`);
    await db.execute("INSERT INTO channel_categories (stream_id, source_id, category_id) VALUES ('a', 's1', 'n'), ('a', 's1', 's')");
    await openTab('Matches');
    fireEvent.change(screen.getByPlaceholderText('Search EPG channels…'), { target: { value: 'alpha' } });
    await waitFor(() => expect(screen.getAllByText('Alpha')).toHaveLength(2));
    expect(within(nodeRow('Home')).getByText('1', { selector: '.epg-matches-count' })).toBeTruthy();
    fireEvent.change(screen.getByPlaceholderText('Search EPG channels…'), { target: { value: '' } });
    fireEvent.click(screen.getByRole('button', { name: 'Expand all' }));
    expect(within(nodeRow('Home')).getByText('2', { selector: '.epg-matches-count' })).toBeTruthy();
    expect(['News', 'Sport'].map((label) => within(nodeRow(label)).getByText(/^\d+$/, { selector: '.epg-matches-count' }).textContent))
      .toEqual(['1', '1']);
  });

  it('opens every node while searching and keeps the expanded set for afterwards; shows "—" without a TVG-ID', async () => {
    await openTab('Matches');
    await screen.findByText('Home');
    expect(screen.queryByText('Alpha')).toBeNull();
    fireEvent.change(screen.getByPlaceholderText('Search EPG channels…'), { target: { value: 'a' } });
    await screen.findByText('Bravo');
    expect(screen.queryByRole('button', { name: 'Expand all' })).toBeNull();
    const bravo = screen.getByText('Bravo').closest('.epg-matches-row');
    expect(within(bravo).getByText('—')).toBeTruthy();
    expect(within(bravo).getByText('No feed lock — priority decides')).toBeTruthy();
    fireEvent.change(screen.getByPlaceholderText('Search EPG channels…'), { target: { value: '' } });
    await waitFor(() => expect(screen.queryByText('Bravo')).toBeNull());
    expect(screen.getByRole('button', { name: 'Collapse all' }).disabled).toBe(true);
  });
});
