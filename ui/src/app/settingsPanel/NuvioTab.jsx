// The "nuvio" tab's screen. The app root also shows it as the Nuvio page's
// Settings view, so it stays out of the panel's lazily loaded chunk.
import { useMemo, useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { useSettingsStore } from '../../settings/store.js';
import { useUIStore } from '../../uiState/uiStore.js';
import { invoke } from '../../shell/core.js';
import { NUVIO_STREAM_DEFAULTS, NuvioSettingsView } from '../../nuvio/index.js';
import { TraktCatalogDialog } from '../../scrobbling/index.js';
import { useAppRootSettings } from '../appRootSettings.js';
import { createChangeHandler } from './changeHandlers.js';

const NUVIO_KEYS = Object.keys(NUVIO_STREAM_DEFAULTS).filter((key) => key !== 'nuvioBadgeSize');

/**
 * The Nuvio page's stream settings and their change handler: the badge size
 * lives in the settings store, the other keys are the app root's own.
 */
export function useNuvioStreamSettings(onChange) {
  const rootValues = useAppRootSettings(useShallow((state) => Object.fromEntries(
    NUVIO_KEYS.filter((key) => key in state).map((key) => [key, state[key]]),
  )));
  const nuvioBadgeSize = useSettingsStore((state) => state.nuvioBadgeSize);
  const settings = useMemo(() => ({ ...rootValues, nuvioBadgeSize }), [rootValues, nuvioBadgeSize]);
  const change = useMemo(() => onChange ?? createChangeHandler({
    settings: useSettingsStore, ui: useUIStore, rootSettings: useAppRootSettings, storage: () => window.storage, invoke,
  }), [onChange]);
  return { settings, onChange: change };
}

/** "Nuvio": the account, the profile's data and the page's stream settings. `slots`: {HomeLayoutEditor}. */
export function NuvioTab({ onChange, slots }) {
  const nuvio = useNuvioStreamSettings(onChange);
  const connected = useSettingsStore((state) => Boolean(state.traktEnabled && state.traktAccessToken));
  const [picking, setPicking] = useState(false);
  const trakt = useMemo(() => ({
    connected,
    onCatalogs: () => setPicking(true),
    onConnect: () => window.dispatchEvent(new CustomEvent('open-settings', { detail: { tab: 'scrobbling' } })),
  }), [connected]);
  return (
    <>
      <NuvioSettingsView settings={nuvio.settings} onChange={nuvio.onChange} slots={slots} trakt={trakt} />
      {picking && <TraktCatalogDialog page="nuvio" onClose={() => setPicking(false)} />}
    </>
  );
}
