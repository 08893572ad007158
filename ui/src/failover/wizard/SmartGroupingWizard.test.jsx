import { describe, expect, it, vi } from 'vitest';
import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import '../../i18n/index.js';
import { openAccess, rows } from '../../library/access/testing.js';
import { createFailoverGroupOperations } from '../groups/groupOperations.js';
import { createChannelGrouping } from '../naming/grouping.js';
import SmartGroupingWizard from './SmartGroupingWizard.jsx';
import { groupingOptions, toggleCategories, toggleCountryText, toggleSource, DEFAULT_RULES } from './selection.js';

const SOURCES = [{ id: 's1', name: 'Home' }, { id: 's2', name: 'Backup IPTV' }, { id: 's3', name: '  ' }];

async function setup() {
  const { db, file, access } = await openAccess();
  const channels = [
    ['a1', 's1', 'US| CNN HD'], ['a2', 's2', '[US] CNN FHD'],
    ['b1', 's1', 'ESPN'], ['b2', 's2', 'ESPN ᴿᴬᵂ'],
    ['c1', 's1', 'Lone Channel'],
  ];
  for (const [id, source, name] of channels) {
    file.run("INSERT INTO channels (stream_id, source_id, name, category_ids) VALUES (?, ?, ?, '[\"k\"]')", [id, source, name]);
  }
  file.run("INSERT INTO categories (category_id, source_id, category_name) VALUES ('k', 's1', 'News'), ('k2', 's2', 'Sport')");
  const listSources = async () => SOURCES;
  let ids = 0;
  const groups = createFailoverGroupOperations({ db, access, listSources, newId: () => `g${++ids}`, translate: (key, v) => `in ${v.group}` });
  const grouping = createChannelGrouping({ db, listSources });
  const services = {
    readScope: grouping.enabledScope,
    autoGroupChannels: vi.fn(grouping.autoGroupChannels),
    createFailoverGroups: vi.fn(groups.createFailoverGroups),
    addChannelsToFailoverGroup: vi.fn(groups.addChannelsToFailoverGroup),
  };
  const onSaved = vi.fn();
  const onClose = vi.fn();
  render(<SmartGroupingWizard services={services} onSaved={onSaved} onClose={onClose} />);
  return { file, groups, services, onSaved, onClose };
}

const card = (name) => screen.getByRole('heading', { name }).closest('article');

describe('SmartGroupingWizard', () => {
  it('scans, saves one proposal, then the rest in one call', async () => {
    const { file, services, onSaved } = await setup();
    fireEvent.click(screen.getByRole('button', { name: 'Run Smart Scan' }));
    await screen.findByText('Found 2 Proposed Groups (4 Streams) and 0 Existing Group Additions');
    expect(services.autoGroupChannels).toHaveBeenCalledWith(expect.objectContaining({
      feedMode: 'merge_neutral_east', minConfidence: 0.8, countryMode: 'same_only', sourceIds: undefined,
    }));
    const cnn = card('Cnn');
    expect(within(cnn).getAllByRole('listitem').map((row) => row.textContent)).toEqual([
      'Primary[US] CNN FHDBackup IPTV', 'Backup 1US| CNN HDHome',
    ]);
    expect(within(cnn).getByText('95% Match')).toBeTruthy();

    fireEvent.click(within(cnn).getByRole('button', { name: 'Accept Group' }));
    await within(cnn).findByText('Created');
    fireEvent.click(screen.getByRole('button', { name: 'Accept All Groups' }));
    await screen.findByText('All 2 Groups Successfully Saved!');
    screen.getByText('4 streams have been added to your failover database.');
    expect(services.createFailoverGroups.mock.calls.map(([entries]) => entries)).toEqual([
      [{ name: 'Cnn', streamIds: ['a2', 'a1'] }],
      [{ name: 'Espn', streamIds: ['b2', 'b1'] }],
    ]);
    expect(onSaved).toHaveBeenCalledTimes(2);
    expect(rows(file, 'SELECT group_id, stream_id, priority FROM failover_group_members ORDER BY group_id, priority'))
      .toHaveLength(4);
  });

  it('shows why a save failed and keeps the proposal open', async () => {
    const { groups, onSaved } = await setup();
    fireEvent.click(screen.getByRole('button', { name: 'Run Smart Scan' }));
    const espn = await screen.findByRole('heading', { name: 'Espn' });
    const id = await groups.createFailoverGroup('Sports');
    await groups.addChannelToFailoverGroup(id, 'b1');
    fireEvent.click(within(espn.closest('article')).getByRole('button', { name: 'Accept Group' }));
    await screen.findByRole('alert');
    expect(screen.getByRole('alert').textContent).toBe('in Sports');
    expect(within(card('Espn')).getByRole('button', { name: 'Accept Group' })).toBeTruthy();
    expect(onSaved).not.toHaveBeenCalled();

    fireEvent.click(within(card('Espn')).getByRole('button', { name: 'Dismiss' }));
    await waitFor(() => expect(screen.queryByRole('heading', { name: 'Espn' })).toBeNull());
  });

  it('offers only named sources and closes on Escape', async () => {
    const { onClose } = await setup();
    fireEvent.click(screen.getByRole('tab', { name: 'Sources' }));
    await screen.findByText('Backup IPTV');
    expect(screen.getAllByRole('checkbox').map((box) => [box.parentElement.textContent, box.checked])).toEqual([
      ['Home', true], ['Backup IPTV', true],
    ]);
    fireEvent.click(screen.getAllByRole('checkbox')[1]);
    expect(screen.getAllByRole('checkbox').map((box) => box.checked)).toEqual([false, true]);
    screen.getByRole('button', { name: 'Select All' });
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(onClose).toHaveBeenCalled();
  });
});

describe('wizard choices', () => {
  it.each([
    ['a box from the all state keeps only that source', () => toggleSource([], 's2'), ['s2']],
    ['a second box adds', () => toggleSource(['s2'], 's1'), ['s2', 's1']],
    ['unticking removes', () => toggleSource(['s2', 's1'], 's2'), ['s1']],
    ['a category unticked from the all state', () => toggleCategories(null, ['b'], false, ['a', 'b', 'c']), ['a', 'c']],
    ['a source\'s categories ticked', () => toggleCategories(['a'], ['b', 'c'], true, ['a', 'b', 'c']), ['a', 'b', 'c']],
    ['the last category unticked leaves an explicit empty choice', () => toggleCategories(['a'], ['a'], false, ['a']), []],
    ['a chip adds its code', () => toggleCountryText('us,  ca ,', 'UK'), 'US, CA, UK'],
    ['a chip removes its code', () => toggleCountryText('US, CA', 'US'), 'CA'],
  ])('%s', (_, run, expected) => {
    expect(run()).toEqual(expected);
  });

  it('scans an empty choice as everything', () => {
    expect(groupingOptions({ ...DEFAULT_RULES, countryText: ' mx, ,latin' }, [], [])).toMatchObject({
      acceptableCountries: ['MX', 'LATIN'], sourceIds: undefined, categoryIds: undefined,
    });
    expect(groupingOptions(DEFAULT_RULES, ['s1'], ['k'])).toMatchObject({ sourceIds: ['s1'], categoryIds: ['k'] });
  });
});
