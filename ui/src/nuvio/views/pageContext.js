import { createContext, useContext } from 'react';
import { create } from 'zustand';

const emptyStore = (state) => create(() => state);

/**
 * What the Nuvio page reads of the Nuvio client and scripts, handed in by the
 * code that places it:
 * - `useAuthStore` (token, user, profiles, activeProfile, settings,
 *   homeCatalogSettings, isSyncing, error; login, signup, selectProfile,
 *   updateHomeCatalogSettings),
 * - `useAddonStore` (enabledAddons), `useCollectionStore` (collections),
 * - `usePluginStore` (pluginsEnabled, scrapers) and `runProviderScript`,
 * - `useLibraryStore` (items, isLoaded; pull (), add (meta)),
 * - `useContinueWatchingStore` (entries, isLoading, hasLoaded; refresh (force)),
 * - `fetchEpisodeProgress` (meta) -> {videoId: {fraction, finished}},
 *   `markEpisodeWatched` (meta, video),
 * - `PinDialog` ({profile, onUnlocked, onCancel}) and `SettingsView` (the
 *   page's Settings view), when given.
 */
export const NO_SERVICES = Object.freeze({
  useAuthStore: emptyStore({ token: null, profiles: [], activeProfile: null }),
  useAddonStore: emptyStore({ enabledAddons: [] }),
  useCollectionStore: emptyStore({ collections: [] }),
  usePluginStore: emptyStore({ pluginsEnabled: false, scrapers: [] }),
  useLibraryStore: emptyStore({ items: [], isLoaded: false }),
  useContinueWatchingStore: emptyStore({ entries: [], isLoading: false, hasLoaded: true }),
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
