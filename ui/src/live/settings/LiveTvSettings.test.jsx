import { fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import '../../i18n/index.js';
import { useSettingsStore } from '../../settings/store.js';
import LiveTvSettings from './LiveTvSettings.jsx';
import LiveViewSettings from './LiveViewSettings.jsx';
import WidgetSettings from './WidgetSettings.jsx';
import FontSizesTab from './FontSizesTab.jsx';

vi.mock('./useDefaultCategoryData.js', () => ({
  useDefaultCategoryData: () => ({ grouped: [], customGroups: [], sourceNames: null }),
}));

const initial = useSettingsStore.getState();
afterEach(() => useSettingsStore.setState(initial, true));

const selectedTab = () => screen.getAllByRole('tab').find((tab) => tab.getAttribute('aria-selected') === 'true').textContent;
const showTab = (name) => fireEvent.click(screen.getByRole('tab', { name }));

// A handler per key that records its calls as [key, value].
function recorder(keys) {
  const calls = [];
  const handlers = Object.fromEntries(keys.map((key) => [
    `on${key.charAt(0).toUpperCase()}${key.slice(1)}Change`, (value) => calls.push([key, value]),
  ]));
  return { calls, handlers };
}

describe('the LiveTV settings page', () => {
  it('lists its tabs in order, opens on the EPG grid and follows initialSubTab whenever it changes', () => {
    const { rerender } = render(<LiveTvSettings />);
    expect(screen.getAllByRole('tab').map((tab) => tab.textContent)).toEqual([
      'EPG Grid', 'Logo Settings', 'Font Sizes', 'Sort & Channels', 'Search & Filters', 'Live View & Player',
      'Widgets & Scales', '⭐ Favorites',
    ]);
    expect(selectedTab()).toBe('EPG Grid');
    rerender(<LiveTvSettings initialSubTab="favorites" favoritesMode="sideways" />);
    expect(selectedTab()).toBe('⭐ Favorites');
    expect(screen.getByLabelText('Favorites placement').value).toBe('global');
    showTab('Font Sizes');
    rerender(<LiveTvSettings initialSubTab="widgets" />);
    expect(selectedTab()).toBe('Widgets & Scales');
    rerender(<LiveTvSettings initialSubTab="no-such-tab" />);
    expect(selectedTab()).toBe('Widgets & Scales');
  });

  it('opens on the tab given at the start', () => {
    render(<LiveTvSettings initialSubTab="favorites" />);
    expect(selectedTab()).toBe('⭐ Favorites');
  });

  it.each([
    ['v3', false, true],
    [false, true, false],
    ['v1', true, false],
  ])('with the interface %j shows the classic emphasis %s and the source font size %s', (design, classic, sourceSize) => {
    render(<LiveTvSettings modernUiEnabled={design} />);
    expect(Boolean(document.querySelector('#livetv-epgDarkenCurrent'))).toBe(classic);
    expect(Boolean(screen.queryByTestId('epg-emphasis-preview'))).toBe(classic);
    expect(Boolean(screen.queryByTestId('epg-bold-section'))).toBe(classic);
    showTab('Font Sizes');
    expect(Boolean(screen.queryByLabelText('Source Font Size'))).toBe(sourceSize);
  });

  it.each([
    ['150', 150, 100],
    ['10', 10, 25],
    ['12.7', 12, 25],
    ['abc', undefined, 40],
  ])('hands the overlay height typed as %j over as %j and the store keeps %j', (typed, handed, stored) => {
    useSettingsStore.setState({ transparentGuideHeight: 40 });
    const onChange = vi.fn((value) => useSettingsStore.getState().setTransparentGuideHeight(value));
    render(<LiveTvSettings transparentGuideHeight={40} onTransparentGuideHeightChange={onChange} />);
    fireEvent.change(screen.getByRole('textbox', { name: 'Overlay Height' }), { target: { value: typed } });
    expect(onChange.mock.calls).toEqual(handed === undefined ? [] : [[handed]]);
    expect(useSettingsStore.getState().transparentGuideHeight).toBe(stored);
  });
});

describe('the widget settings', () => {
  it.each([
    [3, 'scale(2.5)', '528px', '1750px'],
    [1.25, 'scale(1.25)', '268px', '875px'],
  ])('preview a widget scale of %j at %s and keep room for it', (widgetScale, transform, height, width) => {
    render(<WidgetSettings widgetScale={widgetScale} />);
    expect(screen.getByTestId('widget-preview').style.transform).toBe(transform);
    expect(screen.getByTestId('widget-preview-room').style).toMatchObject({ height, width });
  });

  it.each([
    ['widgets', [['widgetScale', 1], ['widgetBgOpacity', 0.55]]],
    ['sports', [['sportsScale', 1], ['sportsBgOpacity', 0.7]]],
  ])('reset the %s group alone', (group, expected) => {
    const { calls, handlers } = recorder(['widgetScale', 'widgetBgOpacity', 'sportsScale', 'sportsBgOpacity']);
    render(<WidgetSettings widgetScale={2} widgetBgOpacity={0.2} sportsScale={3} sportsBgOpacity={0.1} {...handlers} />);
    fireEvent.click(document.querySelector(`[data-group="${group}"]`).querySelector('.btn-secondary'));
    expect(calls).toEqual(expected);
  });

  it('mark the preset of the rounded percentage and hand a chosen one over as a factor', () => {
    const { calls, handlers } = recorder(['widgetScale']);
    render(<WidgetSettings widgetScale={1.249} {...handlers} />);
    const widgets = document.querySelector('[data-group="widgets"]');
    expect([...widgets.querySelectorAll('.pill-tab.active')].map((node) => node.textContent)).toEqual(['125%']);
    fireEvent.click([...widgets.querySelectorAll('.pill-tab')].find((node) => node.textContent === '75%'));
    expect(calls).toEqual([['widgetScale', 0.75]]);
  });
});

describe('resets', () => {
  it('of the overlay appearance keep the switches and the position', () => {
    const keys = [
      'channelInfoOverlayEnabled', 'channelInfoOverlayHideDescription', 'channelInfoOverlayHideMetaBadge',
      'channelInfoOverlayHideLogo', 'channelInfoOverlayHideTimer', 'channelInfoOverlayPosition', 'failoverGroupShowSource',
      'channelInfoOverlayFontSize', 'channelInfoOverlayLogoSize', 'channelInfoOverlayLogoShape', 'channelInfoOverlayBoxWidth',
      'channelInfoOverlayOpacity',
    ];
    const { calls, handlers } = recorder(keys);
    render(
      <LiveViewSettings
        channelInfoOverlayEnabled
        channelInfoOverlayHideLogo
        channelInfoOverlayPosition="right"
        channelInfoOverlayFontSize={30}
        channelInfoOverlayLogoShape="horizontal"
        {...handlers}
      />,
    );
    fireEvent.click(screen.getByRole('button', { name: 'Reset to Default' }));
    expect(calls).toEqual([
      ['channelInfoOverlayFontSize', 16], ['channelInfoOverlayLogoSize', 42], ['channelInfoOverlayLogoShape', 'square'],
      ['channelInfoOverlayBoxWidth', 380], ['channelInfoOverlayOpacity', 55],
    ]);
  });

  it.each([
    ['v3', [['channelFontSize', 12], ['categoryFontSize', 13], ['sourceFontSize', 12], ['epgProgramFontSize', 14]]],
    [false, [['channelFontSize', 14], ['categoryFontSize', 14], ['epgProgramFontSize', 14]]],
  ])('of the font sizes with the interface %j', (design, expected) => {
    const { calls, handlers } = recorder(['channelFontSize', 'categoryFontSize', 'sourceFontSize', 'epgProgramFontSize']);
    render(<FontSizesTab modernUiEnabled={design} channelFontSize={20} categoryFontSize={20} sourceFontSize={20} {...handlers} />);
    fireEvent.click(screen.getByRole('button', { name: 'Reset to Default' }));
    expect(calls).toEqual(expected);
  });
});
