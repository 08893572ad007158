import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useShallow } from 'zustand/react/shallow';
import { useSettingsStore } from '../settings/store.js';
import { Toggle } from '../kit/controls.jsx';
import { useFlash } from '../kit/useFlash.js';
import * as defaultBridge from './bridge.js';
import './jellyfinSettings.css';

export const LOG_CLEARED_MS = 2500;
export const DEVTOOLS_NOTE_MS = 3500;

/** The "Jellyfin (Beta)" pane: the tab's switch, the server address, scrobbling and diagnostics. */
export default function JellyfinSettings({ bridge = defaultBridge }) {
  const { t } = useTranslation('settings');
  const s = useSettingsStore(useShallow((state) => ({
    enabled: state.jellyfinEnabled === true,
    trakt: state.jellyfinTraktScrobbleEnabled === true,
    simkl: state.jellyfinSimklScrobbleEnabled === true,
    debug: state.jellyfinDebugLoggingEnabled === true,
  })));
  const [serverUrl, setServerUrl] = useState(() => useSettingsStore.getState().jellyfinServerUrl ?? '');
  const [configured, setConfigured] = useState(() => String(useSettingsStore.getState().jellyfinServerUrl ?? '').trim() !== '');
  const [clearing, setClearing] = useState(false);
  const [cleared, flashCleared] = useFlash();
  const [devtoolsNote, flashDevtools] = useFlash();
  const store = () => useSettingsStore.getState();

  const save = () => {
    const trimmed = serverUrl.trim();
    store().setJellyfinServerUrl(trimmed);
    setServerUrl(trimmed);
    setConfigured(trimmed !== '');
  };
  const clearLog = async () => {
    setClearing(true);
    try {
      await bridge.clearJellyfinLogFile();
      flashCleared(t('jellyfinTab.logCleared'), LOG_CLEARED_MS);
    } catch {
      // Nothing to tell: the log stays as it was.
    } finally {
      setClearing(false);
    }
  };
  const quietly = (call) => () => Promise.resolve().then(call).catch(() => {});
  let clearLabel = t('jellyfinTab.clearLog');
  if (clearing) clearLabel = t('jellyfinTab.clearing');
  else if (cleared) clearLabel = cleared;

  return (
    <div className="jellyfin-settings">
      <section className="theme-card">
        <h4>{t('jellyfinTab.title')}</h4>
        <Toggle id="jellyfin-enabled" label={t('jellyfinTab.enable')} hint={t('jellyfinTab.enableHint')} checked={s.enabled}
          onChange={(value) => store().setJellyfinEnabled(value)} />
        <p className="theme-hint">{s.enabled ? t('jellyfinTab.description') : t('jellyfinTab.hiddenNote')}</p>
        <label className="theme-field-label" htmlFor="jellyfin-server-url">{t('jellyfinTab.serverUrl')}</label>
        <div className="jellyfin-server-row">
          <input id="jellyfin-server-url" type="url" value={serverUrl} disabled={!s.enabled}
            placeholder="http://192.168.1.10:8096" onChange={(event) => setServerUrl(event.target.value)} />
          <button type="button" className="btn-primary" disabled={!s.enabled} onClick={save}>{t('jellyfinTab.save')}</button>
          <button type="button" className="btn-secondary" disabled={!s.enabled}
            onClick={() => window.dispatchEvent(new CustomEvent('kemra:navigate-view', { detail: { view: 'jellyfin' } }))}>
            {t('jellyfinTab.open')}
          </button>
        </div>
        <p className="theme-hint" data-configured={configured}>
          {configured ? t('jellyfinTab.configured') : t('jellyfinTab.notConfigured')}
        </p>
      </section>
      <section className="theme-card">
        <h4>{t('jellyfinTab.scrobbling')}</h4>
        <p className="theme-hint">{t('jellyfinTab.scrobblingHint')}</p>
        <Toggle id="jellyfin-trakt" label={t('jellyfinTab.trakt')} hint={t('jellyfinTab.traktHint')} checked={s.trakt}
          onChange={(value) => store().setJellyfinSettings({ jellyfinTraktScrobbleEnabled: value })} />
        <Toggle id="jellyfin-simkl" label={t('jellyfinTab.simkl')} hint={t('jellyfinTab.simklHint')} checked={s.simkl}
          onChange={(value) => store().setJellyfinSettings({ jellyfinSimklScrobbleEnabled: value })} />
      </section>
      <section className="theme-card">
        <h4>{t('jellyfinTab.diagnostics')}</h4>
        <Toggle id="jellyfin-debug" label={t('jellyfinTab.debug')} checked={s.debug}
          onChange={(value) => {
            store().setJellyfinSettings({ jellyfinDebugLoggingEnabled: value });
            bridge.setJellyfinDebugLogging(value);
          }} />
        <div className="jellyfin-diagnostics">
          <button type="button" className="btn-secondary" onClick={quietly(bridge.openJellyfinLogFile)}>{t('jellyfinTab.openLogFile')}</button>
          <button type="button" className="btn-secondary" onClick={quietly(bridge.openJellyfinLogDir)}>{t('jellyfinTab.openLogDir')}</button>
          <button type="button" className="btn-secondary" disabled={clearing} onClick={clearLog}>{clearLabel}</button>
          <button type="button" className="btn-secondary"
            onClick={() => Promise.resolve().then(bridge.openJellyfinDevtools).catch(() => flashDevtools(t('jellyfinTab.devtoolsClosed'), DEVTOOLS_NOTE_MS))}>
            {t('jellyfinTab.devtools')}
          </button>
        </div>
        {devtoolsNote && <p className="theme-hint" role="alert">{devtoolsNote}</p>}
      </section>
    </div>
  );
}
