import { describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { create } from 'zustand';
import '../../../i18n/index.js';
import { openLibrary } from '../../../test/libraryHarness.js';
import { MemoryStorage } from '../../../test/memoryStorage.js';
import { createLeagueAutoLinkConfigStore } from '../../links/autoLinkConfig.js';
import { createTeamChannelLinksStore } from '../../links/linkStore.js';
import { createSportsSettingsStore } from '../../settings/index.js';
import TeamChannelsDialog from './TeamChannelsDialog.jsx';
import { filterSuggestions, linkStats } from './model.js';

// The quality badge reads the page's own library; these tests look at links only.
vi.mock('../../../player/index.js', () => ({ MetadataBadge: () => null }));

const team = (id, name) => ({ id: String(id), name, shortName: name.split(' ').pop(), logo: '' });
const channel = (id, name) => ({ stream_id: id, name, source_id: 's1', category_ids: '["c1"]' });
const candidate = (id, score) => ({ channel: channel(id, `Channel ${id}`), score });
const suggestion = (t, candidates) => ({ leagueId: 'nfl', team: t, candidates, best: candidates[0], autoAssign: false });

async function openDialog({ teams, links = [], suggestions = [], detection = {} }) {
  const { db, file } = await openLibrary();
  file.run("INSERT INTO categories (category_id, source_id, category_name, enabled) VALUES ('c1', 's1', 'Sports', 1)");
  for (const row of links) {
    file.run(
      'INSERT INTO team_channel_links (id, league_id, team_id, stream_id, channel_name, source_id, priority, auto, confidence, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, 0, 1, 1)',
      [`nfl:${row.team}:${row.stream}`, 'nfl', row.team, row.stream, `Channel ${row.stream}`, 's1', row.priority],
    );
  }
  const channelSearch = {
    suggestLeagueLinks: vi.fn(async () => ({ suggestions, autoAssigned: [], reviewable: suggestions })),
    findChannelCandidates: vi.fn(async () => []),
    searchChannelsByText: vi.fn(async () => []),
  };
  const autoLinkConfigs = createLeagueAutoLinkConfigStore({ db, storage: new MemoryStorage() });
  const linkStore = createTeamChannelLinksStore({ db, now: () => 1, channelSearch, autoLinkConfigs, loadLeagueTeams: async () => teams });
  const prefs = new Map();
  const sportsSettings = createSportsSettingsStore({ get: async (key) => prefs.get(key), put: async (row) => { prefs.set(row.key, row); } });
  sportsSettings.setState({ enabledLeagues: ['nfl'] });
  const appSettings = create(() => ({ useEventBasedReconnect: false, stallDetectionEnabled: false, ...detection }));
  const services = {
    linkStore, autoLinkConfigs, sportsSettings, appSettings, channelSearch, db,
    loadTeams: async () => teams, listSources: async () => [{ id: 's1', name: 'Home TV' }],
  };
  render(<TeamChannelsDialog open onClose={() => {}} services={services} />);
  await screen.findByText(teams[0].name.split(' ').pop());
  const held = (teamId) => (linkStore.getState().teamIndex[`nfl:${teamId}`] ?? []).map((row) => [row.stream_id, row.priority]);
  return { linkStore, sportsSettings, held, file };
}

const runAutoLink = async () => {
  fireEvent.click(screen.getByRole('button', { name: 'Auto-link teams' }));
  await screen.findByText('Review suggestions');
};
const flush = () => act(async () => { await new Promise((resolve) => setTimeout(resolve, 0)); });

const bills = team(1, 'Buffalo Bills');
const jets = team(2, 'New York Jets');

describe('team channel figures', () => {
  it.each([
    ['no teams', 0, [], { linked: 0, backups: 0, unlinked: 0, percent: 0 }],
    ['12 of 30 linked, 3 with a backup', 30, [...Array(9).fill(1), 2, 2, 2], { linked: 12, backups: 3, unlinked: 18, percent: 40 }],
    ['one of three with two backups', 3, [3], { linked: 1, backups: 2, unlinked: 2, percent: 33 }],
  ])('%s', (_, total, counts, expected) => {
    const teams = Array.from({ length: total }, (_unused, i) => ({ id: i }));
    expect(linkStats(teams, (t) => Array(counts[t.id] ?? 0).fill(0))).toEqual({ total, ...expected });
  });

  it.each([
    ['a 0.6 candidate under 70%', 0.7, 3, [[0.6]], []],
    ['a 0.6 candidate under 60%', 0.6, 3, [[0.6]], [[0.6]]],
    ['cut to the per-team count in order', 0.5, 2, [[0.9, 0.8, 0.7]], [[0.9, 0.8]]],
    ['empty ones dropped, others kept', 0.8, 1, [[0.7], [0.95, 0.85]], [[0.95]]],
  ])('%s', (_, min, perTeam, given, expected) => {
    const list = given.map((scores, i) => suggestion(team(i, `T ${i}`), scores.map((s, j) => candidate(`${i}-${j}`, s))));
    expect(filterSuggestions(list, min, perTeam).map((s) => s.candidates.map((c) => c.score))).toEqual(expected);
  });
});

describe('TeamChannelsDialog', () => {
  it('reads the league figures from the links', async () => {
    const teams = Array.from({ length: 30 }, (_, i) => team(i + 1, `Town Team${i + 1}`));
    const links = [];
    for (let i = 1; i <= 12; i += 1) links.push({ team: String(i), stream: `p${i}`, priority: 0 });
    for (let i = 1; i <= 3; i += 1) links.push({ team: String(i), stream: `b${i}`, priority: 1 });
    await openDialog({ teams, links });
    expect(await screen.findByText('12 of 30 teams linked')).toBeTruthy();
    expect(screen.getByText('3 Backups')).toBeTruthy();
    expect(screen.getByText('18 Unlinked')).toBeTruthy();
    expect(screen.getByText('40%')).toBeTruthy();
  });

  it('a first accepted candidate becomes primary, a second backup 1', async () => {
    const { held } = await openDialog({
      teams: [bills], suggestions: [suggestion(bills, [candidate('x', 0.9), candidate('y', 0.8)])],
    });
    await runAutoLink();
    fireEvent.change(screen.getByLabelText('Channels per Team'), { target: { value: '2' } });
    const card = document.querySelector('.tc-suggestion');
    fireEvent.click(within(card).getByRole('button', { name: 'Accept' }));
    await waitFor(() => expect(held('1')).toEqual([['x', 0]]));
    fireEvent.click(within(card).getByRole('button', { name: 'Accept as Backup' }));
    await waitFor(() => expect(held('1')).toEqual([['x', 0], ['y', 1]]));
    await waitFor(() => expect(within(card).getAllByRole('button', { name: 'Accepted' })).toHaveLength(2));
    expect(document.querySelector('.tc-toast').textContent).toBe('Linked Buffalo Bills to Channel y');
  });

  it('"Accept all" at three per team links primary and two backups per team in candidate order', async () => {
    const four = (prefix) => [0.95, 0.9, 0.85, 0.8].map((score, i) => candidate(`${prefix}${i}`, score));
    const { held } = await openDialog({
      teams: [bills, jets], suggestions: [suggestion(bills, four('b')), suggestion(jets, four('j'))],
    });
    await runAutoLink();
    fireEvent.change(screen.getByLabelText('Channels per Team'), { target: { value: '3' } });
    fireEvent.click(screen.getByRole('button', { name: 'Accept All + Backups (6)' }));
    await screen.findByText('Linked 6 channels across 2 teams');
    expect(held('1')).toEqual([['b0', 0], ['b1', 1], ['b2', 2]]);
    expect(held('2')).toEqual([['j0', 0], ['j1', 1], ['j2', 2]]);
  });

  it('a 0.6 match is hidden at the default 70% and shown at 60%', async () => {
    await openDialog({ teams: [bills], suggestions: [suggestion(bills, [candidate('x', 0.6)])] });
    await runAutoLink();
    expect(screen.getByText('No suggestions match the current confidence filter')).toBeTruthy();
    fireEvent.change(screen.getByLabelText('Min Confidence'), { target: { value: '0.6' } });
    expect(within(document.querySelector('.tc-suggestion')).getByText('Channel x')).toBeTruthy();
    expect(screen.getByText('60%')).toBeTruthy();
  });

  it.each([
    ['both detection settings off: refused', {}, false, 'Auto-swap requires at least one detection method'],
    ['stall detection on: switched on', { stallDetectionEnabled: true }, true, 'Autoswap dead streams enabled'],
  ])('the dead-stream swap, %s', async (_, detection, on, toast) => {
    const { sportsSettings } = await openDialog({ teams: [bills], detection });
    const swap = screen.getByRole('switch', { name: 'Autoswap dead streams' });
    fireEvent.click(swap);
    expect(sportsSettings.getState().autoSwapDeadStreams).toBe(on);
    expect(swap.checked).toBe(on);
    expect(document.querySelector('.tc-toast').textContent).toContain(toast);
  });

  it('dragging the last backup to the top makes it primary and renumbers the rest', async () => {
    const rect = vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function box() {
      const row = this.closest('li');
      const top = row ? [...row.parentElement.children].indexOf(row) * 40 : 0;
      return { x: 0, y: top, left: 0, top, width: 360, height: 40, right: 360, bottom: top + 40 };
    });
    const { held } = await openDialog({
      teams: [bills],
      links: [{ team: '1', stream: 'a', priority: 0 }, { team: '1', stream: 'b', priority: 1 }, { team: '1', stream: 'c', priority: 2 }],
    });
    const last = (await screen.findByText('Channel c')).closest('li');
    last.focus();
    fireEvent.keyDown(last, { key: ' ', code: 'Space' });
    await flush();
    fireEvent.keyDown(last, { key: 'ArrowUp', code: 'ArrowUp' });
    await flush();
    fireEvent.keyDown(last, { key: 'ArrowUp', code: 'ArrowUp' });
    await flush();
    fireEvent.keyDown(last, { key: ' ', code: 'Space' });
    await flush();
    rect.mockRestore();
    await waitFor(() => expect(held('1')).toEqual([['c', 0], ['a', 1], ['b', 2]]));
    const rows = [...document.querySelectorAll('.tc-link')];
    expect(rows.map((row) => [row.dataset.streamId, row.querySelector('.tc-role').textContent])).toEqual([
      ['c', 'Primary'], ['a', 'Backup 1'], ['b', 'Backup 2'],
    ]);
  });
});
