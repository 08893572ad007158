// The live-TV feature's door: the category strip and the pieces other features reuse.
export { default as SourceMenu } from './menus/SourceMenu.jsx';
export { default as PlaylistMenu } from './menus/PlaylistMenu.jsx';
export { default as CategoryMenu } from './menus/CategoryMenu.jsx';
export { default as FolderMenu } from './menus/FolderMenu.jsx';
export { default as FavoritesMenu } from './menus/FavoritesMenu.jsx';
export { default as RecentMenu } from './menus/RecentMenu.jsx';
export { default as CustomGroupMenu } from './menus/CustomGroupMenu.jsx';
export { default as ChannelPickerTree } from './ChannelPickerTree.jsx';
// A picked channel's "source → category" line, as the group managers show it.
export { sourceCategoryLine, firstCategoryId } from './channelData.js';
export { default as CustomGroupManager } from './CustomGroupManager.jsx';
export { default as CreateCustomOptionDialog } from './CreateCustomOptionDialog.jsx';
export { default as FavoritesManager } from './FavoritesManager.jsx';
export { orderFavorites } from './favoritesOrder.js';
export { default as CategorySidebar } from './CategorySidebar.jsx';
// The sidebar's order of owners and categories, which other lists of them follow.
export {
  compareCategories, compareLinks, compareFolders, isAlphabeticalFor, readStoredStringList, parseCategoryIds,
  PINNED_CATEGORIES_KEY, PINNED_FOLDERS_KEY, OWNER_ORDER_PREF,
} from './rows.js';
export { loadOwnerOrder } from './sidebarData.js';
// The strip's edge handle and drag hotkey, which other sidebars share.
export { useDragHotkey, useEdgeReveal } from './stripBehaviour.js';
// The LiveTV page of the settings and its sections.
export { default as LiveTvSettings } from './settings/LiveTvSettings.jsx';
export { default as ChannelsSettingsSection } from './settings/ChannelsSettingsSection.jsx';
export { default as DefaultCategoryPicker } from './settings/DefaultCategoryPicker.jsx';
export { defaultCategoryLabel } from './settings/defaultCategory.js';
export { default as LiveViewSettings } from './settings/LiveViewSettings.jsx';
export { default as WidgetSettings } from './settings/WidgetSettings.jsx';
export { LOGO_SETTING_KEYS } from './settings/LiveTvSettings.jsx';
export { handlerName as liveTvHandlerName } from './settings/handlerName.js';
