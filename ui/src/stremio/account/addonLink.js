// The installed Stremio addons as the account sync sees them: the addon
// store's list and merge, and the protocol client's meta lookup.
import { accountAddonEntries } from '../../addons/index.js';

/** The sync's view of `store` (the addon store) with `fetchMeta` (addons, type, id) of the addon client. */
export function addonStoreLink(store, fetchMeta) {
  return {
    mergeAddons: (entries) => store.getState().mergeAddons(entries),
    accountEntries: () => accountAddonEntries(store.getState().addons),
    markPositionsSynced: () => store.getState().markPositionsSynced(),
    enabledAddons: () => store.getState().enabledAddons,
    fetchMeta: (addons, type, id) => fetchMeta(addons, type, id),
  };
}
