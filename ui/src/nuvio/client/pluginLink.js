// The plugin store the account sync hands the profile's repository rows to.
// The provider-script store links itself here when it loads; until then a
// sync leaves plugins alone.
let linked = null;

/** `store`: a zustand store whose state has setPlugins(rows). */
export function linkNuvioPluginStore(store) {
  linked = store ?? null;
}

export const linkedPluginState = () => linked?.getState?.() ?? null;

/** The linked store itself, for views that subscribe to it; null while none is linked. */
export const linkedPluginStore = () => linked;
