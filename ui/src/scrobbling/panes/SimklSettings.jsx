import { useCallback, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useShallow } from 'zustand/react/shallow';
import { endpoint } from '../../platform/endpoints.js';
import { useSettingsStore } from '../../settings/store.js';
import { Toggle } from '../../kit/controls.jsx';
import ConfirmDialog from '../../kit/ConfirmDialog.jsx';
import { openExternal } from '../../kit/links.js';
import { getScrobbler } from '../services.js';
import { useCodeLink } from './useCodeLink.js';
import './scrobblingPanes.css';

const simklInterval = (answer) => Math.max(1, Number(answer?.interval) > 0 ? Number(answer.interval) : 5);
// The service's own failure texts, shown in the page's language.
const POLL_ERRORS = {
  'The code has expired. Please try again.': 'simklTab.errors.codeExpired',
  'Simkl PIN poll request failed': 'simklTab.errors.pollRequest',
};

/** The Simkl pane: links the account with a PIN and switches its scrobbling. */
export default function SimklSettings({ scrobbler = getScrobbler(), clipboard = globalThis.navigator?.clipboard }) {
  const { t } = useTranslation('settings');
  const s = useSettingsStore(useShallow((state) => ({ token: state.simklAccessToken, scrobble: state.simklScrobbleEnabled === true })));
  const [confirming, setConfirming] = useState(false);
  const requestCode = useCallback(() => scrobbler.generateSimklPinCode(), [scrobbler]);
  const poll = useCallback((answer) => scrobbler.pollSimklPin(answer.user_code), [scrobbler]);
  const link = useCodeLink({ requestCode, poll, intervalOf: simklInterval });
  const linked = Boolean(s.token);

  const errorText = (error) => {
    if (error.kind === 'expired') return t('simklTab.expired');
    if (error.kind === 'request') return error.message ? t('simklTab.requestFailedWith', { message: error.message }) : t('simklTab.requestFailed');
    const key = /^Simkl PIN poll failed \((\d+)\)$/.exec(error.message);
    if (key) return t('simklTab.errors.pollStatus', { status: key[1] });
    return POLL_ERRORS[error.message] ? t(POLL_ERRORS[error.message]) : error.message;
  };

  let body;
  if (link.phase === 'success') {
    body = <p className="scrobble-success" role="status">{t('simklTab.success')}</p>;
  } else if (linked) {
    body = (
      <>
        <Toggle id="simkl-scrobble" label={t('simklTab.scrobble')} hint={t('simklTab.scrobbleHint')} checked={s.scrobble}
          onChange={(value) => useSettingsStore.getState().setSimklSettings({ simklScrobbleEnabled: value })} />
        <div className="scrobble-actions">
          <button type="button" className="btn-danger" onClick={() => setConfirming(true)}>{t('simklTab.disconnect')}</button>
        </div>
      </>
    );
  } else if (link.phase === 'polling' && link.code) {
    const address = link.code.verification_uri || link.code.verification_url || `${endpoint('simklSite')}/pin`;
    const countdown = `${Math.floor(link.remaining / 60)}:${String(link.remaining % 60).padStart(2, '0')}`;
    body = (
      <div className="scrobble-code-view">
        <p className="scrobble-code-label">{t('simklTab.step1')}</p>
        <p className="theme-hint">{t('simklTab.instructions')}</p>
        <button type="button" className="scrobble-code" title={t('traktTab.copy')}
          onClick={() => clipboard?.writeText?.(link.code.user_code)?.catch?.(() => {})}>
          {link.code.user_code}
        </button>
        <button type="button" className="btn-secondary" onClick={() => openExternal(address)}>{address}</button>
        <p className="scrobble-waiting" role="status">
          {link.remaining > 0 ? t('simklTab.expiresIn', { countdown }) : t('simklTab.checking')}
        </p>
        <p className="theme-hint">{t('simklTab.waiting')}</p>
        <button type="button" className="btn-secondary" onClick={link.cancel}>{t('simklTab.cancel')}</button>
      </div>
    );
  } else if (link.phase === 'error') {
    body = (
      <div className="scrobble-error">
        <p role="alert">{errorText(link.error)}</p>
        <button type="button" className="btn-primary" onClick={link.start}>{t('simklTab.tryAgain')}</button>
      </div>
    );
  } else {
    body = <button type="button" className="btn-primary" onClick={link.start}>{t('simklTab.connect')}</button>;
  }

  return (
    <div className="scrobble-screen">
      <section className="settings-status-card">
        <div>
          <h4>{t('simklTab.title')}</h4>
          <p>{t('simklTab.description')}</p>
          <a href={endpoint('simklSite')} onClick={(event) => { event.preventDefault(); openExternal(endpoint('simklSite')); }}>
            {t('simklTab.about')}
          </a>
        </div>
        <span className={`settings-status-dot${linked ? ' is-on' : ''}`}>{linked ? t('simklTab.connected') : t('simklTab.notConnected')}</span>
      </section>
      <section className="theme-card">{body}</section>
      {confirming && (
        <ConfirmDialog
          title={t('simklTab.disconnect')}
          message={t('simklTab.confirmDisconnect')}
          confirmLabel={t('simklTab.disconnect')}
          cancelLabel={t('simklTab.keep')}
          onConfirm={() => {
            setConfirming(false);
            scrobbler.logoutSimkl();
          }}
          onCancel={() => setConfirming(false)}
        />
      )}
    </div>
  );
}
