import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import '../i18n/index.js';
import { useSettingsStore } from '../settings/store.js';
import { useUIStore } from '../uiState/uiStore.js';
import CategorySidebar from './CategorySidebar.jsx';
import VirtualizedCrashGuard, { VIRTUAL_CRASH_KEY } from './VirtualizedCrashGuard.jsx';
import { STRIP_WIDTH_KEY, STRIP_WIDTH_VAR } from './stripBehaviour.js';

const fixture = vi.hoisted(() => ({ current: null }));
vi.mock('./useSidebarData.js', () => ({ useSidebarData: () => fixture.current }));

const ROW_HEIGHT = 38;
const AREA_HEIGHT = 400;

// jsdom has no layout: the scroll area is 400 px tall and every row of the
// tree 38 px, stacked in document order, so drags and scrolling have places.
beforeAll(() => {
  const rowTop = (node) => [...document.querySelectorAll('[data-row-key]')].indexOf(node) * ROW_HEIGHT;
  const heightOf = (node) => (node.classList?.contains('category-strip-scrollable') ? AREA_HEIGHT : ROW_HEIGHT);
  HTMLElement.prototype.getBoundingClientRect = function rect() {
    const top = this.dataset?.rowKey !== undefined ? rowTop(this) : 0;
    const height = heightOf(this);
    return { left: 0, top, x: 0, y: top, width: 240, height, right: 240, bottom: top + height, toJSON() {} };
  };
  for (const name of ['offsetHeight', 'clientHeight']) {
    Object.defineProperty(HTMLElement.prototype, name, { configurable: true, get() { return heightOf(this); } });
  }
  Object.defineProperty(HTMLElement.prototype, 'clientWidth', { configurable: true, get: () => 240 });
  Object.defineProperty(HTMLElement.prototype, 'scrollHeight', { configurable: true, get: () => ROW_HEIGHT * 100 });
  HTMLElement.prototype.scrollTo = function scrollTo({ top }) {
    this.scrollTop = top;
    this.dispatchEvent(new Event('scroll'));
  };
});

const category = (category_id, category_name, display_order, extra = {}) => ({
  category_id, category_name, alias: null, display_order, folder_id: null, enabled: true, channelCount: 2, ...extra,
});
const link = (id, playlist_id, category_id) => ({
  id, playlist_id, source_id: 's1', category_id, custom_name: null, display_order: 0, folder_id: null,
});

function library() {
  const filler = Array.from({ length: 30 }, (_, i) => category(`f${i}`, `Filler ${String(i).padStart(2, '0')}`, i + 10));
  return {
    enabledSourceIds: new Set(['s1', 's2']),
    groups: [
      { sourceId: 's1', categories: [category('c1', 'News', 0), category('c2', 'Sport', 1), category('c3', 'Movies', 2), ...filler] },
      { sourceId: 's2', categories: [category('c9', 'Deep', 0, { folder_id: 'fold' }), category('c10', 'Loose', 1)] },
    ],
    sourceNames: new Map([['s1', 'Satellite'], ['s2', 'Cable']]),
    customGroups: [{ group_id: 'g1', name: 'Kids', count: 3 }],
    favoriteCounts: new Map(),
    favoritesCount: 0,
    playlists: [{ playlist_id: 'p1', name: 'Mine' }, { playlist_id: 'p2', name: 'Other' }],
    links: [link(7, 'p1', 'c1'), link(8, 'p2', 'c2')],
    folders: [{ folder_id: 'fold', playlist_id: 's2', name: 'Archive', display_order: 0 }],
    individualCounts: new Map(),
    manualCounts: new Map(),
    categoryNames: new Map([['c1', 'News'], ['c2', 'Sport']]),
    ownerOrder: null,
    watchlistCount: 0,
    recentCount: 0,
    allChannelsCount: 70,
  };
}

function fakeAccess() {
  return {
    getCustomizedCategorySortOrders: () => [],
    saveManualCategoryOrder: vi.fn(async () => {}),
    saveSidebarOwnerOrder: vi.fn(async () => {}),
    deletePlaylist: vi.fn(async () => {}),
    deleteCustomGroup: vi.fn(async () => {}),
  };
}

function strip(props = {}) {
  const access = props.access ?? fakeAccess();
  const onSelectCategory = vi.fn();
  const all = { selectedCategoryId: null, onSelectCategory, visible: true, onClose: vi.fn(), onShow: vi.fn(), isLiveTV: true, access, ...props };
  const view = render(<CategorySidebar {...all} />);
  return { ...view, access, onSelectCategory, props: all, rerender: (next) => view.rerender(<CategorySidebar {...all} {...next} />) };
}

const rowOf = (key) => document.querySelector(`[data-row-key="${key}"]`);

beforeEach(() => {
  fixture.current = library();
  localStorage.clear();
  sessionStorage.clear();
  localStorage.setItem('kemra:expandedSources', JSON.stringify({ s1: true, s2: false }));
  useSettingsStore.setState({ collapseSourceCategoriesOnStartup: false, categorySidebarAutohide: false, favoritesMode: 'global' });
  useUIStore.setState({ sidebarDragHotkey: 'Control' });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('dragging rows', () => {
  // Drags "Sport" (second row of Satellite) onto "News" (its first).
  // Each step settles before the next, as the drop targets are measured once a drag has begun.
  async function drag(node, target) {
    const from = node.getBoundingClientRect();
    const to = target.getBoundingClientRect();
    const at = (y) => ({ clientX: 20, clientY: y, button: 0, isPrimary: true, pointerId: 1 });
    const step = (fire) => act(async () => { fire(); });
    await step(() => fireEvent.pointerDown(node, at(from.top + 10)));
    await step(() => fireEvent.pointerMove(document, at(from.top + 2)));
    await step(() => fireEvent.pointerMove(document, at(to.top + 10)));
    await step(() => fireEvent.pointerUp(document, at(to.top + 10)));
  }

  it.each([
    ['"None" without a modifier', 'None', false, true],
    ['"Control" without Ctrl', 'Control', false, false],
    ['"Control" while Ctrl is held', 'Control', true, true],
  ])('with the hotkey %s a drop reorders: %s', async (_, hotkey, holdCtrl, saved) => {
    useUIStore.setState({ sidebarDragHotkey: hotkey });
    const { access, container } = strip();
    await waitFor(() => expect(rowOf('s1:c2')).not.toBeNull());
    if (holdCtrl) fireEvent.keyDown(window, { key: 'Control', ctrlKey: true });
    expect(container.querySelector('.category-strip').classList.contains('drag-hotkey-active')).toBe(hotkey === 'None' || holdCtrl);
    await drag(rowOf('s1:c2'), rowOf('s1:c1'));
    if (holdCtrl) fireEvent.keyUp(window, { key: 'Control', ctrlKey: false });
    if (saved) {
      await waitFor(() => expect(access.saveManualCategoryOrder).toHaveBeenCalled());
      const [owner, items] = access.saveManualCategoryOrder.mock.calls[0];
      expect(owner).toBe('s1');
      expect(items.slice(0, 3)).toEqual([
        { kind: 'native', categoryId: 'c2', folderId: null },
        { kind: 'native', categoryId: 'c1', folderId: null },
        { kind: 'native', categoryId: 'c3', folderId: null },
      ]);
    } else {
      expect(access.saveManualCategoryOrder).not.toHaveBeenCalled();
    }
  });
});

describe('auto-hide', () => {
  it.each([
    ['toward the screen edge', [['leave', 5]], false],
    ['to the right', [['leave', 300]], true],
    ['to the right and back in', [['leave', 300], ['enter']], false],
  ])('leaving %s hides the strip after 500 ms: %s', (_, moves, hides) => {
    vi.useFakeTimers();
    useSettingsStore.setState({ categorySidebarAutohide: true });
    const { container, props } = strip();
    const root = container.querySelector('.category-strip');
    expect(root.classList.contains('autohide')).toBe(true);
    fireEvent.mouseEnter(root);
    for (const [kind, x] of moves) {
      if (kind === 'leave') fireEvent.mouseLeave(root, { clientX: x, clientY: 200 });
      else fireEvent.mouseEnter(root, { clientX: 100, clientY: 200 });
    }
    act(() => vi.advanceTimersByTime(499));
    expect(props.onClose).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(1));
    expect(props.onClose).toHaveBeenCalledTimes(hides ? 1 : 0);
  });
});

describe('width', () => {
  it('stops at 500 px while dragged and returns to 240 px on a right-click', () => {
    const { container } = strip();
    const handle = container.querySelector('.category-strip-resize');
    const width = () => document.documentElement.style.getPropertyValue(STRIP_WIDTH_VAR);
    expect(width()).toBe('240px');
    fireEvent.mouseDown(handle, { button: 0, clientX: 240 });
    fireEvent.mouseMove(window, { clientX: 900 });
    fireEvent.mouseUp(window, { clientX: 900 });
    expect(width()).toBe('500px');
    expect(localStorage.getItem(STRIP_WIDTH_KEY)).toBe('500');
    fireEvent.contextMenu(handle);
    expect(width()).toBe('240px');
    expect(localStorage.getItem(STRIP_WIDTH_KEY)).toBe('240');
  });
});

describe('showing the selection', () => {
  it('opens the closed source and folder holding it and scrolls its row into view', async () => {
    const { rerender, container } = strip({ selectedCategoryId: 'c9', visible: false });
    expect(rowOf('s2:c9')).toBeNull();
    rerender({ visible: true });
    await waitFor(() => expect(rowOf('s2:c9')).not.toBeNull());
    expect(rowOf('s2').querySelector('button').getAttribute('aria-expanded')).toBe('true');
    expect(rowOf('s2:fold').querySelector('button').getAttribute('aria-expanded')).toBe('true');
    expect(rowOf('s2:c9').querySelector('.category-item').classList.contains('selected')).toBe(true);
    await waitFor(() => expect(container.querySelector('.category-strip-scrollable').scrollTop).toBeGreaterThan(0));
  });
});

describe('the virtual list crash guard', () => {
  function Boom() {
    throw new Error('drawing failed');
  }

  it('marks the crash and reloads once; that load draws the plain list and the next tries the virtual list again', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const reload = vi.fn();
    const guarded = render(<VirtualizedCrashGuard reload={reload}><Boom /></VirtualizedCrashGuard>);
    expect(reload).toHaveBeenCalledTimes(1);
    expect(sessionStorage.getItem(VIRTUAL_CRASH_KEY)).toBe('1');
    guarded.unmount();

    const reloaded = strip();
    expect(reloaded.container.querySelector('.plain-sidebar')).not.toBeNull();
    expect(reloaded.container.querySelector('.virtualized-sidebar')).toBeNull();
    expect(sessionStorage.getItem(VIRTUAL_CRASH_KEY)).toBeNull();
    reloaded.unmount();

    const next = strip();
    expect(next.container.querySelector('.virtualized-sidebar')).not.toBeNull();
  });
});

describe('deleting what holds the selection', () => {
  const deletePlaylist = (name) => {
    fireEvent.contextMenu(screen.getByText(name));
    fireEvent.click(screen.getByText('Delete'));
    expect(screen.getByText('Delete Playlist')).toBeTruthy();
    fireEvent.click(screen.getByText('Confirm'));
  };
  const deleteGroup = (name) => {
    fireEvent.contextMenu(screen.getByText(name));
    fireEvent.click(screen.getByText('Delete'));
    expect(screen.getByText('Delete Group')).toBeTruthy();
    fireEvent.click(screen.getByText('Confirm'));
  };

  it.each([
    ['the playlist whose link is selected', '__plcat_7', () => deletePlaylist('Mine'), 'deletePlaylist', 'p1', true],
    ['the playlist whose all-channels entry is selected', '__allsrc_pl_p1', () => deletePlaylist('Mine'), 'deletePlaylist', 'p1', true],
    ['another playlist', '__plcat_8', () => deletePlaylist('Mine'), 'deletePlaylist', 'p1', false],
    ['the selected custom group', 'g1', () => deleteGroup('Kids'), 'deleteCustomGroup', 'g1', true],
  ])('deleting %s', async (_, selection, act_, operation, id, resets) => {
    localStorage.setItem('kemra:expandedSources', JSON.stringify({ s1: false, s2: false }));
    const { access, onSelectCategory } = strip({ selectedCategoryId: selection });
    await waitFor(() => expect(screen.getByText('Mine')).toBeTruthy());
    act_();
    await waitFor(() => expect(access[operation]).toHaveBeenCalledWith(id));
    await Promise.resolve();
    if (resets) await waitFor(() => expect(onSelectCategory).toHaveBeenCalledWith(null));
    else expect(onSelectCategory).not.toHaveBeenCalled();
  });
});
