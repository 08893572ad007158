import { describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen } from '@testing-library/react';
import '../i18n/index.js';
import { useSettingsStore } from '../settings/store.js';
import NavigationSettings, { toggledHidden } from './NavigationSettings.jsx';

describe('the hidden lists', () => {
  it.each([
    [['dvr'], 'movies', false, ['dvr', 'movies']],
    [['movies', 'dvr', 'movies'], 'movies', true, ['dvr']],
    [undefined, 'cast', false, ['cast']],
  ])('%j with %s shown %s becomes %j', (list, id, shown, expected) => {
    expect(toggledHidden(list, id, shown)).toEqual(expected);
  });
});

describe('the navigation tab', () => {
  const base = () => ({
    navHiddenTabs: ['dvr'], epgHiddenButtons: [], onNavHiddenTabsChange: vi.fn(), onEpgHiddenButtonsChange: vi.fn(),
    categories: { showAllChannels: true, showFavorites: false }, onCategoryChange: vi.fn(),
  });

  it('hands over the tab list with an unticked tab appended', () => {
    const props = base();
    render(<NavigationSettings {...props} />);
    expect(screen.getByLabelText('DVR').checked).toBe(false);
    fireEvent.click(screen.getByLabelText('Movies'));
    expect(props.onNavHiddenTabsChange).toHaveBeenCalledWith(['dvr', 'movies']);
  });

  it('writes the VOD flags through the settings store when no handler is given', async () => {
    const setVod = vi.fn();
    useSettingsStore.setState({ showVodLocal: true, setVodNavigationSettings: setVod });
    render(<NavigationSettings {...base()} />);
    await act(async () => fireEvent.click(screen.getByRole('tab', { name: 'VOD' })));
    fireEvent.click(screen.getByLabelText(/^Local/));
    expect(setVod).toHaveBeenCalledWith({ showVodLocal: false });
  });
});
