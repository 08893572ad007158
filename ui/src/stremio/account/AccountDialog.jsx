import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Toggle } from '../../kit/controls.jsx';
import { useEscapeKey } from '../../kit/useEscapeKey.js';
import { useStremioAuthStore as defaultStore } from './stremioAccount.js';
import '../../kit/dialog.css';
import './accountDialog.css';

const TIME = { hour: '2-digit', minute: '2-digit', second: '2-digit' };

/** The letter an account is shown by: of the full name, else of the e-mail, else "U". */
export function accountInitial(user) {
  const from = [user?.fullname, user?.email].find((text) => typeof text === 'string' && text.trim() !== '');
  return from ? from.trim()[0].toUpperCase() : 'U';
}

function SyncSwitches({ state, t }) {
  return (
    <>
      <Toggle id="stremio-sync-library" label={t('account.syncLibrary')} checked={state.syncLibrary} onChange={state.setSyncLibrary} />
      <Toggle id="stremio-sync-progress" label={t('account.syncProgress')} checked={state.syncProgress} onChange={state.setSyncProgress} />
      <Toggle id="stremio-sync-addons" label={t('account.syncAddons')} checked={state.syncAddons} onChange={state.setSyncAddons} />
    </>
  );
}

function SignInForm({ state, t }) {
  const [email, setEmail] = useState('');
  // The password lives only in this field while it is typed.
  const [password, setPassword] = useState('');
  const [problem, setProblem] = useState(null);
  const [busy, setBusy] = useState(false);

  async function submit(event) {
    event.preventDefault();
    if (busy) return;
    if (email.trim() === '' || password === '') {
      setProblem(t('account.missingFields'));
      return;
    }
    setProblem(null);
    setBusy(true);
    try {
      await state.login(email.trim(), password);
      setPassword('');
    } catch (error) {
      setProblem(error?.message || t('account.authenticationFailed'));
    } finally {
      setBusy(false);
    }
  }

  return (
    <form className="stremio-account-form" onSubmit={submit} noValidate>
      <p className="stremio-account-intro">{t('account.intro')}</p>
      <label className="stremio-account-field">
        <span>{t('account.email')}</span>
        <input type="email" autoComplete="username" autoFocus value={email} onChange={(event) => setEmail(event.target.value)} />
      </label>
      <label className="stremio-account-field">
        <span>{t('account.password')}</span>
        <input type="password" autoComplete="current-password" value={password} onChange={(event) => setPassword(event.target.value)} />
      </label>
      <fieldset className="stremio-account-switches">
        <legend>{t('account.initialSync')}</legend>
        <SyncSwitches state={state} t={t} />
      </fieldset>
      {state.syncAddons && <p className="stremio-account-warning">{t('account.mergeWarning')}</p>}
      {problem && <p className="stremio-account-error" role="alert">{problem}</p>}
      <button type="submit" className="btn-primary stremio-account-submit" disabled={busy}>
        {busy ? t('account.loggingIn') : t('account.logIn')}
      </button>
      <p className="stremio-account-disclaimer">{t('account.disclaimer')}</p>
    </form>
  );
}

function SignedIn({ state, t, language }) {
  const { user } = state;
  const lastSynced = state.lastSyncTime ? new Date(state.lastSyncTime).toLocaleTimeString(language, TIME) : t('account.never');
  return (
    <div className="stremio-account-signed-in">
      <div className="stremio-account-user">
        <span className="stremio-account-avatar" aria-hidden="true">{accountInitial(user)}</span>
        <div className="stremio-account-who">
          <strong>{user?.fullname || t('account.stremioUser')}</strong>
          {user?.email && <span className="stremio-account-email">{user.email}</span>}
        </div>
        <span className="stremio-account-connected">{t('account.connected')}</span>
      </div>
      <fieldset className="stremio-account-switches">
        <legend>{t('account.syncSettings')}</legend>
        <SyncSwitches state={state} t={t} />
      </fieldset>
      <p className="stremio-account-last-sync">{`${t('account.lastSynced')}: ${lastSynced}`}</p>
      {state.error && <p className="stremio-account-error" role="alert">{state.error}</p>}
      <div className="confirm-buttons">
        <button type="button" className="btn-secondary" onClick={() => state.logout()}>{t('account.logOut')}</button>
        <button type="button" className="btn-primary" disabled={state.isSyncing} onClick={() => state.syncNow()}>
          {state.isSyncing ? t('account.syncing') : t('account.syncNow')}
        </button>
      </div>
    </div>
  );
}

/** The Stremio account: sign in with the sync switches, or who is signed in with sync and sign-out. */
export default function AccountDialog({ onClose, store = defaultStore }) {
  const { t, i18n } = useTranslation('stremio');
  const state = store();
  useEscapeKey(onClose, { first: true });
  return (
    <div className="modal-backdrop" role="presentation" onMouseDown={onClose}>
      <div
        className="modal stremio-account-dialog"
        role="dialog"
        aria-modal="true"
        aria-labelledby="stremio-account-title"
        onMouseDown={(event) => event.stopPropagation()}
      >
        <div className="dialog-head">
          <h3 id="stremio-account-title">{t('account.title')}</h3>
          <button type="button" className="dialog-close" aria-label={t('account.close')} onClick={onClose}>✕</button>
        </div>
        {state.authKey ? <SignedIn state={state} t={t} language={i18n.language} /> : <SignInForm state={state} t={t} />}
      </div>
    </div>
  );
}
