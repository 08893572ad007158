import { createContext, useContext } from 'react';
import { create } from 'zustand';

const emptyStore = (state) => create(() => state);

/**
 * What the Nuvio page reads of the Nuvio client and scripts, handed in by the
 * code that places it:
 * - `useAuthStore` (token, profiles, activeProfile, settings,
 *   homeCatalogSettings; login, signup, selectProfile, updateHomeCatalogSettings),
 * - `useAddonStore` (addons, enabledAddons; addAddon, removeAddon, toggleAddon),
 *   `useCollectionStore` (collections),
 * - `usePluginStore` (pluginsEnabled, scrapers) and `fetchScriptStreams`
 *   (meta, type, season, episode, {signal}) -> streams,
 * - `useLibraryStore` (items; pullLibrary (), addToLibrary (meta)),
 * - `useContinueWatchingStore` (items, loading) and `startContinueWatching`
 *   () -> stop (the row's refresh triggers),
 * - `episodeProgress` (content id) -> Map video id -> {fraction, finished},
 *   `markEpisodeWatched` ({contentId, type, videoId, season, episode}),
 * - `PinDialog` ({profile, onUnlock (pin) -> boolean, onClose}) and
 *   `SettingsView` (the page's Settings view), when given.
 */
export const NO_SERVICES = Object.freeze({
  useAuthStore: emptyStore({ token: null, profiles: [], activeProfile: null }),
  useAddonStore: emptyStore({ enabledAddons: [] }),
  useCollectionStore: emptyStore({ collections: [] }),
  usePluginStore: emptyStore({ pluginsEnabled: false, scrapers: [] }),
  useLibraryStore: emptyStore({ items: [] }),
  useContinueWatchingStore: emptyStore({ items: [], loading: false }),
});

/**
 * What every view of the page shares: `services` (above), `addons` (the
 * enabled addons), `openMeta (meta, {videoId})`, `openItem (item)`,
 * `scrollRef`, `slots` (the views other features give: HoverCards,
 * ServiceRail, TraktRows, Person, ServiceCatalog), `dialog` (the page's
 * useModalDialog) and `openSettings` (the app's settings on the Nuvio tab).
 */
export const NuvioPageContext = createContext({
  services: NO_SERVICES, addons: [], openMeta: () => {}, openItem: () => {}, scrollRef: { current: null }, slots: {}, dialog: null,
  openSettings: () => {},
});

export const useNuvioPage = () => useContext(NuvioPageContext);

const EMPTY_LIST = Object.freeze([]);
export const listOr = (value) => (Array.isArray(value) ? value : EMPTY_LIST);
