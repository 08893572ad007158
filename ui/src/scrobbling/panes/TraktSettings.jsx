import { useCallback, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useShallow } from 'zustand/react/shallow';
import { builtInKey } from '../../settings/builtInKeys.js';
import { useSettingsStore } from '../../settings/store.js';
import { Toggle } from '../../kit/controls.jsx';
import ConfirmDialog from '../../kit/ConfirmDialog.jsx';
import { openExternal } from '../../kit/links.js';
import { getScrobbler } from '../services.js';
import TraktCatalogDialog from '../TraktCatalogDialog.jsx';
import { useCodeLink } from './useCodeLink.js';
import './scrobblingPanes.css';

const traktInterval = (answer) => Number(answer?.interval) > 0 ? Number(answer.interval) : 5;

/** The Trakt pane: links the account with a device code, scrobbling and the catalogue dialogs. */
export default function TraktSettings({ scrobbler = getScrobbler(), clipboard = globalThis.navigator?.clipboard }) {
  const { t } = useTranslation('settings');
  const s = useSettingsStore(useShallow((state) => ({
    token: state.traktAccessToken, scrobble: state.traktScrobbleEnabled === true,
    configured: Boolean(builtInKey(state, 'traktClientId') && builtInKey(state, 'traktClientSecret')),
  })));
  const [confirming, setConfirming] = useState(false);
  const [dialog, setDialog] = useState(null);
  const requestCode = useCallback(() => scrobbler.generateTraktDeviceCode(), [scrobbler]);
  const poll = useCallback((answer) => scrobbler.pollTraktToken(answer.device_code), [scrobbler]);
  const link = useCodeLink({ requestCode, poll, intervalOf: traktInterval });
  const linked = Boolean(s.token);

  let body;
  if (link.phase === 'success') {
    body = <p className="scrobble-success" role="status">{t('traktTab.success')}</p>;
  } else if (linked) {
    body = (
      <>
        <Toggle id="trakt-scrobble" label={t('traktTab.scrobble')} hint={t('traktTab.scrobbleHint')} checked={s.scrobble}
          onChange={(value) => useSettingsStore.getState().setTraktSettings({ traktScrobbleEnabled: value })} />
        <div className="scrobble-actions">
          <button type="button" className="btn-secondary" onClick={() => setDialog('stremio')}>{t('traktTab.configureStrem')}</button>
          <button type="button" className="btn-secondary" onClick={() => setDialog('nuvio')}>{t('traktTab.configureNuvio')}</button>
          <button type="button" className="btn-danger" onClick={() => setConfirming(true)}>{t('traktTab.disconnect')}</button>
        </div>
      </>
    );
  } else if (link.phase === 'polling' && link.code) {
    const minutes = Math.floor(link.remaining / 60);
    const seconds = link.remaining % 60;
    const address = link.code.verification_url;
    body = (
      <div className="scrobble-code-view">
        <p className="scrobble-code-label">{t('traktTab.enterPin')}</p>
        <button type="button" className="scrobble-code" title={t('traktTab.copy')}
          onClick={() => clipboard?.writeText?.(link.code.user_code)?.catch?.(() => {})}>
          {link.code.user_code}
        </button>
        <small className="theme-hint">{t('traktTab.copy')}</small>
        <p>
          {t('traktTab.goTo')}{' '}
          <a href={address} onClick={(event) => { event.preventDefault(); openExternal(address); }}>{address}</a>{' '}
          {t('traktTab.onAnyDevice')}
        </p>
        <p className="scrobble-waiting" role="status">{t('traktTab.waiting', { minutes, seconds })}</p>
        <button type="button" className="btn-secondary" onClick={link.cancel}>{t('traktTab.cancel')}</button>
      </div>
    );
  } else if (link.phase === 'error') {
    body = (
      <div className="scrobble-error">
        <p role="alert">{s.configured ? t('traktTab.failed') : t('traktTab.notInjected')}</p>
        <button type="button" className="btn-primary" onClick={link.start} disabled={!s.configured}>{t('traktTab.tryAgain')}</button>
      </div>
    );
  } else {
    body = (
      <>
        <button type="button" className="btn-primary" onClick={link.start} disabled={!s.configured}>{t('traktTab.connect')}</button>
        {!s.configured && <p className="theme-hint">{t('traktTab.notInjected')}</p>}
      </>
    );
  }

  return (
    <div className="scrobble-screen">
      <section className="settings-status-card">
        <div>
          <h4>{t('traktTab.title')}</h4>
          <p>{t('traktTab.description')}</p>
        </div>
        <span className={`settings-status-dot${linked ? ' is-on' : ''}`}>{linked ? t('traktTab.connected') : t('traktTab.notConnected')}</span>
      </section>
      <section className="theme-card">{body}</section>
      {confirming && (
        <ConfirmDialog
          title={t('traktTab.disconnect')}
          message={t('traktTab.confirmDisconnect')}
          confirmLabel={t('traktTab.disconnect')}
          cancelLabel={t('traktTab.keep')}
          onConfirm={() => {
            setConfirming(false);
            scrobbler.logoutTrakt();
          }}
          onCancel={() => setConfirming(false)}
        />
      )}
      {dialog && <TraktCatalogDialog page={dialog} onClose={() => setDialog(null)} />}
    </div>
  );
}
