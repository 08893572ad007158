// The LiveTV tab: the live-TV feature's settings page, handed every value from
// the settings store and the UI store and a change handler for each.
import { useMemo } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { LOGO_SETTING_KEYS, LiveTvSettings, liveTvHandlerName } from '../../live/index.js';
import { SETTING_KEYS, setterName } from '../../settings/defaults.js';
import { persistSettings } from '../../settings/persist.js';
import { useSettingsStore } from '../../settings/store.js';
import { useUIStore } from '../../uiState/uiStore.js';
import { HANDLED_KEYS } from './changeHandlers.js';

const SETTINGS_STORE_KEYS = [
  'modernUiEnabled', 'categorySidebarAutohide', 'epgResolutionFilterEnabled', 'epgDarkenCurrent', 'epgHighlightBorderCurrent',
  ...SETTING_KEYS.filter((key) => key.startsWith('epgMetadataBadge')),
  'epgBoldChannelNames', 'epgBoldTopCategories', 'epgBoldSourceCategories', 'epgTitleFontSize', 'epgBodyFontSize',
  'transparentGuideHeight', 'transparentGuideHideHeader', 'transparentGuideOnZap', 'transparentGuideOverlayOpacity',
  'transparentGuideSidebarOpacity', 'channelFontSize', 'categoryFontSize', 'sourceFontSize', 'epgProgramFontSize',
  'favoritesMode', 'alwaysSortFavoritesAlphabetically', 'includeSourceInSearch', 'includeSourceInVodSearch',
  'maxSearchResults', 'searchResultsOrder',
  ...SETTING_KEYS.filter((key) => key.startsWith('channelInfoOverlay')),
  'failoverGroupShowSource', 'widgetScale', 'widgetBgOpacity', 'sportsScale', 'sportsBgOpacity', ...LOGO_SETTING_KEYS,
];

// The guide reads these from the UI store.
const UI_STORE_KEYS = [
  'epgThreeColumn', 'epgVisibleHours', 'epgClockFormat', 'epgShowDate', 'epgView', 'channelSortOrder', 'categorySortOrder',
  'sidebarDragHotkey', 'includeAllChannelsToPlaylist',
];

const PANEL_KEYS = new Set(HANDLED_KEYS);
const pick = (state, keys) => Object.fromEntries(keys.map((key) => [key, state[key]]));

// Keys the panel's table leaves to the screen, or that need a step besides it.
const OWN_STEPS = {
  channelSortOrder: (value, onChange) => {
    onChange('channelSortOrder', value);
    useUIStore.getState().setChannelSortOrder(value);
    persistSettings({ channelSortOrder: value });
  },
  categorySortOrder: (value, onChange) => {
    useUIStore.getState().setCategorySortOrder(value);
    onChange('categorySortOrder', value);
  },
  sidebarDragHotkey: (value) => useUIStore.getState().setSidebarDragHotkey(value),
};

/** One change handler per setting: the screen's own steps, else the panel's table, else the store's setter. */
export function liveTvHandlers(onChange) {
  const handlers = {};
  for (const key of [...SETTINGS_STORE_KEYS, ...UI_STORE_KEYS]) {
    if (key === 'modernUiEnabled') continue;
    let handle;
    if (OWN_STEPS[key]) handle = (value) => OWN_STEPS[key](value, onChange);
    else if (PANEL_KEYS.has(key)) handle = (value) => onChange(key, value);
    else handle = (value) => useSettingsStore.getState()[setterName(key)]?.(value);
    handlers[liveTvHandlerName(key)] = handle;
  }
  handlers.onSetSourceLogoDisplayOverride = (sourceId, value) => useSettingsStore.getState().setSourceLogoDisplayOverride(sourceId, value);
  handlers.onSetSourceLogoBackgroundOverride = (sourceId, value) => useSettingsStore.getState().setSourceLogoBackgroundOverride(sourceId, value);
  return handlers;
}

export default function LiveTvScreen({ initialSubTab = null, onChange }) {
  const settings = useSettingsStore(useShallow((state) => pick(state, SETTINGS_STORE_KEYS)));
  const view = useUIStore(useShallow((state) => pick(state, UI_STORE_KEYS)));
  const handlers = useMemo(() => liveTvHandlers(onChange), [onChange]);
  return <LiveTvSettings {...settings} {...view} {...handlers} initialSubTab={initialSubTab} />;
}
