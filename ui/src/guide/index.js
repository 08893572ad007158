// The guide's door for the rest of the page.
export { default as GuideRoute } from './GuideRoute.jsx';
export { PreviewOverlays } from './overlays.jsx';
export { default as CustomPlaylistsManager } from './playlists/CustomPlaylistsManager.jsx';
export { openCustomPlaylistsManager, OPEN_PLAYLISTS_MANAGER_EVENT } from './playlists/opener.js';
export { ProgramMenuProvider, useProgramMenu, useProgramContextMenu, WatchlistOptionsDialog } from './menus/index.js';
export { GeometrySync, toPhysical } from './geometry.js';
export { sendChannelToSlot } from './SlotButtons.jsx';
