import { fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '../../i18n/index.js';
import { useSettingsStore } from '../../settings/store.js';
import ChannelsSettingsSection from './ChannelsSettingsSection.jsx';
import DefaultCategoryPicker from './DefaultCategoryPicker.jsx';
import { defaultCategoryLabel } from './defaultCategory.js';

const category = (category_id, category_name, alias = null, channelCount = 3) => ({ category_id, category_name, alias, channelCount });
const GROUPED = [
  { sourceId: 's1', categories: [category('c1', 'News'), category('c2', 'Sport', 'Sports HD', 7)] },
  { sourceId: 's2', categories: [category('c3', 'Movies')] },
];
const CUSTOM_GROUPS = [{ group_id: 'g1', name: 'Kids' }];
const SOURCE_NAMES = new Map([['s1', 'Satellite']]);

vi.mock('./useDefaultCategoryData.js', () => ({
  useDefaultCategoryData: () => ({ grouped: GROUPED, customGroups: CUSTOM_GROUPS, sourceNames: SOURCE_NAMES }),
}));

const initial = useSettingsStore.getState();
beforeEach(() => useSettingsStore.setState({
  showAllChannels: true, showFavorites: true, showWatchlist: true, showRecentlyViewed: true, favoritesMode: 'global',
  defaultCategory: '__last__',
}));
afterEach(() => {
  useSettingsStore.setState(initial, true);
  delete window.openChannelProbe;
});

const picker = () => screen.getByRole('dialog', { name: 'Default Category' });
const rowTexts = () => [...picker().querySelectorAll('.default-category-row-text > span:first-child')].map((node) => node.textContent);

function openPicker(props = {}) {
  const onSelect = vi.fn();
  const onClose = vi.fn();
  render(
    <DefaultCategoryPicker
      isOpen
      current="__last__"
      grouped={GROUPED}
      customGroups={CUSTOM_GROUPS}
      sourceNames={SOURCE_NAMES}
      onSelect={onSelect}
      onClose={onClose}
      {...props}
    />,
  );
  return { onSelect, onClose };
}

describe('the default category label', () => {
  it.each([
    ['', 'Last Opened Category'],
    ['__last__', 'Last Opened Category'],
    ['__all__', 'All Channels'],
    ['__favorites__', 'Favorites'],
    ['__recent__', 'Recently Viewed'],
    ['g1', 'Kids'],
    ['custom:g1', 'Kids'],
    ['c2', 'Sports HD'],
    ['c3', 'Movies'],
    ['s1_gone', 's1_gone'],
  ])('reads %j as %j', (value, label) => {
    expect(defaultCategoryLabel(value, GROUPED, CUSTOM_GROUPS)).toBe(label);
  });
});

describe('the default category picker', () => {
  it.each([
    ['global', true, true],
    ['both', true, true],
    ['perSource', true, false],
    ['global', false, false],
  ])('with favourites placed %s and shown %s offers Favorites: %s', (favoritesMode, showFavorites, offered) => {
    useSettingsStore.setState({ favoritesMode, showFavorites, showWatchlist: false });
    openPicker();
    expect(rowTexts().includes('Favorites')).toBe(offered);
    expect(rowTexts()).not.toContain('Watchlist');
    expect(rowTexts().slice(0, 2)).toEqual(['Last Opened Category', 'All Channels']);
  });

  it('folds the sources until one is opened, and hands over the chosen id', () => {
    const { onSelect, onClose } = openPicker({ current: 'custom:g1' });
    expect(rowTexts()).toEqual(['Last Opened Category', 'All Channels', 'Favorites', 'Watchlist', 'Recently Viewed', 'Kids']);
    expect(within(picker()).getByRole('button', { name: /Kids/ }).textContent).toContain('✓');
    const satellite = within(picker()).getByRole('button', { name: /Satellite/ });
    expect(satellite.textContent).toBe('▸Satellite2');
    expect(within(picker()).getByRole('button', { name: /^s2/ })).toBeTruthy();
    fireEvent.click(satellite);
    fireEvent.click(within(picker()).getByRole('button', { name: /Sports HD/ }));
    expect(onSelect).toHaveBeenCalledWith('c2');
    expect(onClose).toHaveBeenCalled();
  });

  it('searches choices, groups and categories, with every source open, and says when nothing is left', () => {
    openPicker();
    const search = screen.getByPlaceholderText('Search categories…');
    expect(document.activeElement).toBe(search);
    fireEvent.change(search, { target: { value: ' sport ' } });
    expect(rowTexts()).toEqual(['Sports HD']);
    fireEvent.change(search, { target: { value: 'kid' } });
    expect(rowTexts()).toEqual(['Kids']);
    fireEvent.change(search, { target: { value: 'zzz' } });
    expect(screen.getByText('No categories found')).toBeTruthy();
  });

  it('closes on a click outside the window or on its close button', () => {
    const { onClose } = openPicker();
    fireEvent.mouseDown(picker());
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(picker().parentElement);
    fireEvent.click(within(picker()).getByRole('button', { name: 'Close' }));
    expect(onClose).toHaveBeenCalledTimes(2);
  });
});

describe('the channels section', () => {
  it('labels a stored Favorites default although per-source favourites offer none, and stores the new pick', () => {
    useSettingsStore.setState({ favoritesMode: 'perSource', defaultCategory: '__favorites__' });
    render(<ChannelsSettingsSection showMode="sort-order" />);
    const button = screen.getByRole('button', { name: /Favorites/ });
    fireEvent.click(button);
    expect(rowTexts()).not.toContain('Favorites');
    fireEvent.click(within(picker()).getByRole('button', { name: /Kids/ }));
    expect(useSettingsStore.getState().defaultCategory).toBe('g1');
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(button.textContent).toBe('Kids▾');
  });

  it('shows the search settings only in its search form', () => {
    const { unmount } = render(<ChannelsSettingsSection showMode="search" />);
    expect(screen.getByLabelText('Max search results')).toBeTruthy();
    expect(screen.queryByText('Default Category')).toBeNull();
    unmount();
    render(<ChannelsSettingsSection />);
    expect(screen.getByLabelText('Max search results')).toBeTruthy();
    expect(screen.getByText('Channel Display')).toBeTruthy();
  });

  it.each([
    ['nothing to open it with', () => ({}), false],
    ['the page-wide function', () => { window.openChannelProbe = vi.fn(); return {}; }, true],
    ['a handler', () => ({ onOpenChannelProbe: vi.fn() }), true],
  ])('offers the channel probe with %s: %s', (_, given, offered) => {
    const props = given();
    render(<ChannelsSettingsSection showMode="sort-order" {...props} />);
    const launch = screen.queryByRole('button', { name: 'Launch Channel Probe' });
    expect(Boolean(launch)).toBe(offered);
    if (!launch) return;
    fireEvent.click(launch);
    expect(props.onOpenChannelProbe ?? window.openChannelProbe).toHaveBeenCalledTimes(1);
  });
});
