import { beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import '../../i18n/index.js';
import { openLibrary } from '../../test/libraryHarness.js';
import { createEpgStore } from '../epgStore.js';
import { createLogoEditorReads } from './categoryChannels.js';
import CategoryLogoEditor from './CategoryLogoEditor.jsx';

const GRID_WIDTH = 700;
const AREA_HEIGHT = 600;
const TILE_HEIGHT = 200;
const ROW = TILE_HEIGHT + 14;
const DEFAULT_BACKGROUND = 'Use the global default logo background (set in Settings → LiveTV → Logos). Explicit Light/Dark choices on this logo still win.';
const DEFAULT_PADDING = 'Use the global logo padding (set in Settings → LiveTV → Logos).';

let db;
let file;
let services;

beforeAll(() => {
  // jsdom lays nothing out: the grid, the scroll area and each tile get fixed sizes.
  const size = (element, sizes) => Object.entries(sizes).find(([name]) => element.classList?.contains(name))?.[1] ?? 0;
  Object.defineProperty(HTMLElement.prototype, 'clientWidth', {
    configurable: true, get() { return size(this, { 'logo-editor-grid': GRID_WIDTH }); },
  });
  Object.defineProperty(HTMLElement.prototype, 'clientHeight', {
    configurable: true, get() { return size(this, { 'logo-editor-scroll': AREA_HEIGHT }); },
  });
  Object.defineProperty(HTMLElement.prototype, 'offsetHeight', {
    configurable: true, get() { return size(this, { 'logo-editor-tile': TILE_HEIGHT }); },
  });
});

const addChannel = (id, { source = 's1', categories = '["c1"]', enabled = null } = {}) => db.execute(
  'INSERT INTO channels (stream_id, source_id, name, category_ids, enabled) VALUES (?, ?, ?, ?, ?)',
  [id, source, `Channel ${id}`, categories, enabled],
);
const addOverride = (id, columns) => db.execute(
  `INSERT INTO epg_channel_overrides (stream_id, ${Object.keys(columns).join(', ')}) VALUES (?${', ?'.repeat(Object.keys(columns).length)})`,
  [id, ...Object.values(columns)],
);
const overrides = () => file.run('SELECT stream_id, logo_background, logo_padding FROM epg_channel_overrides ORDER BY stream_id');
const tiles = () => [...document.querySelectorAll('.logo-editor-tile')];
const tileIds = () => tiles().map((tile) => tile.dataset.streamId);
const tile = (id) => document.querySelector(`.logo-editor-tile[data-stream-id="${id}"]`);

async function open(props = {}) {
  const onClose = vi.fn();
  render(<CategoryLogoEditor categoryId="c1" categoryName="News" sourceId="s1" onClose={onClose} services={services} {...props} />);
  await waitFor(() => expect(screen.queryByText('Loading category channels...')).toBeNull());
  return onClose;
}

async function save(count) {
  fireEvent.click(screen.getByRole('button', { name: 'Save Changes' }));
  await screen.findByText(`✓ Updated ${count} channel logo setting${count > 1 ? 's' : ''}`);
}

beforeEach(async () => {
  ({ db, file } = await openLibrary());
  const store = createEpgStore({ db, now: () => 0, globalEpgLinks: () => [] });
  services = { ...createLogoEditorReads(db), saveLogoOverrides: vi.fn((changes) => store.saveLogoOverrides(changes)) };
});

describe('the channels of a category', () => {
  it.each([
    ['a playlist link: its manual channels first, then the rest of the linked category', async () => {
      for (const id of ['a', 'b', 'c']) await addChannel(id);
      await addChannel('off', { enabled: 0 });
      await addChannel('e', { source: 's2', categories: '["other"]' });
      await db.execute("INSERT INTO playlist_category_links (id, playlist_id, source_id, category_id, added_at) VALUES (7, 'p1', 's1', 'c1', 0)");
      await db.execute(`INSERT INTO playlist_individual_channels (playlist_id, stream_id, parent_category_id, display_order, added_at)
        VALUES ('p1', 'c', 'link:7', 2, 0), ('p1', 'gone', 'link:7', 1, 0), ('p1', 'e', 'link:7', 0, 0)`);
      return { categoryId: 'link:7', sourceId: 'p1' };
    }, ['e', 'c', 'a', 'b']],
    ['a channel whose category list is not JSON is left out, not the whole category', async () => {
      await addChannel('a');
      await addChannel('bad', { categories: 'c1, c2' });
      await addChannel('b');
      return {};
    }, ['a', 'b']],
  ])('%s', async (_, arrange, expected) => {
    const props = await arrange();
    await open(props);
    expect(tileIds()).toEqual(expected);
  });

  it('draws only the rows near the view of a 700 px grid, three tiles to a row', async () => {
    for (let i = 0; i < 30; i += 1) await addChannel(`ch${String(i).padStart(2, '0')}`);
    await open();
    const grid = document.querySelector('.logo-editor-grid');
    expect(grid.style.gridTemplateColumns).toBe('repeat(3, var(--logo-editor-tile-width))');
    // 600 px show three rows of 214 px; two more rows each side are drawn.
    await waitFor(() => expect(tiles()).toHaveLength(21));
    const spacers = () => [...grid.querySelectorAll('.logo-editor-spacer')].map((spacer) => spacer.style.height);
    expect(spacers()).toEqual([`${3 * ROW - 14}px`]);

    const area = document.querySelector('.logo-editor-scroll');
    area.scrollTop = 5 * ROW;
    fireEvent.scroll(area);
    await waitFor(() => expect(tileIds()[0]).toBe('ch09'));
    expect(tileIds().at(-1)).toBe('ch29');
    expect(spacers()).toEqual([`${3 * ROW - 14}px`]);
  });
});

describe('editing and saving', () => {
  beforeEach(async () => {
    for (const id of ['a', 'b', 'c']) await addChannel(id);
  });

  it('deletes an override row that holds nothing once set back to Default and Default', async () => {
    await addOverride('a', { logo_background: 'light', logo_padding: 'none' });
    await open();
    expect(within(tile('a')).getByText('☀️ Light • No Pad')).toBeTruthy();
    fireEvent.click(within(tile('a')).getByTitle(DEFAULT_BACKGROUND));
    fireEvent.click(within(tile('a')).getByTitle(DEFAULT_PADDING));
    await save(1);
    expect(overrides()).toEqual([]);
    expect(screen.queryByText('Unsaved changes')).toBeNull();
  });

  it.each([
    ['the selected channels, also those the filter hides', ['a', 'b'], 'Light (1)', 2, { a: 'dark', b: 'dark' }],
    ['only the shown channels when nothing is selected', [], 'Auto (2)', 2, { a: 'dark', b: 'light', c: 'dark' }],
  ])('applies a bulk background to %s', async (_, picked, tab, changed, expected) => {
    await addOverride('b', { logo_background: 'light' });
    await open();
    for (const id of picked) fireEvent.click(tile(id));
    fireEvent.click(screen.getByRole('button', { name: tab }));
    fireEvent.click(screen.getByRole('button', { name: '🌙 Dark' }));
    await save(changed);
    expect(Object.fromEntries(overrides().map((row) => [row.stream_id, row.logo_background]))).toEqual(expected);
  });

  it('does not save a channel that was changed and changed back', async () => {
    await open();
    fireEvent.click(within(tile('a')).getByTitle('Force light background tile'));
    expect(screen.getByText('Unsaved changes')).toBeTruthy();
    fireEvent.click(within(tile('a')).getByTitle(DEFAULT_BACKGROUND));
    expect(screen.queryByText('Unsaved changes')).toBeNull();
    expect(screen.getByRole('button', { name: 'Save Changes' }).disabled).toBe(true);
    fireEvent.click(within(tile('b')).getByTitle('Remove logo padding (0px, edge-to-edge)'));
    await save(1);
    expect(services.saveLogoOverrides).toHaveBeenCalledWith([{ streamId: 'b', logoPadding: 'none' }]);
  });

  it.each([
    ['Escape', () => fireEvent.keyDown(window, { key: 'Escape' })],
    ['the dim background', () => fireEvent.click(document.querySelector('.epg-editor-overlay'))],
    ['Cancel', () => fireEvent.click(screen.getByRole('button', { name: 'Cancel' }))],
  ])('closes on %s without saving', async (_, close) => {
    const onClose = await open();
    fireEvent.click(within(tile('a')).getByTitle('Force dark background tile'));
    close();
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(services.saveLogoOverrides).not.toHaveBeenCalled();
  });
});
