// The Nuvio account in the settings: the sign-in form while signed out; the
// account, its sync and its profiles while signed in.
import { useEffect, useId, useRef, useState } from 'react';
import { useStore } from 'zustand';
import { useTranslation } from 'react-i18next';
import { useEscapeKey } from '../../../kit/useEscapeKey.js';
import { PROFILE_COLOURS } from '../authStore.js';

const PIN_LENGTH = 4;

const messageOf = (error) => (typeof error === 'string' ? error : String(error?.message ?? ''));

/** E-mail and password with Login and Register tabs. */
export function SignInForm({ auth }) {
  const { t } = useTranslation(['nuvio', 'settings']);
  const id = useId();
  const [mode, setMode] = useState('login');
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);

  const submit = async (event) => {
    event.preventDefault();
    if (!email.trim() || !password) {
      setError(t('account.fillAllFields'));
      return;
    }
    setBusy(true);
    setError('');
    try {
      const state = auth.getState();
      await (mode === 'login' ? state.login(email.trim(), password) : state.signup(email.trim(), password));
    } catch (failure) {
      setError(auth.getState().error || messageOf(failure) || t('account.authFailed'));
    } finally {
      setBusy(false);
    }
  };

  return (
    <form className="nuvio-settings__signin" onSubmit={submit}>
      <div className="segmented-control" role="tablist">
        {['login', 'register'].map((tab) => (
          <button
            key={tab}
            type="button"
            role="tab"
            aria-selected={mode === tab}
            className={`segmented-btn${mode === tab ? ' active' : ''}`}
            onClick={() => setMode(tab)}
          >
            {t(`account.${tab}`)}
          </button>
        ))}
      </div>
      <label className="theme-field-label" htmlFor={`${id}-email`}>{t('account.email')}</label>
      <input id={`${id}-email`} type="email" autoComplete="username" value={email} onChange={(event) => setEmail(event.target.value)} />
      <label className="theme-field-label" htmlFor={`${id}-password`}>{t('account.password')}</label>
      <input
        id={`${id}-password`}
        type="password"
        autoComplete={mode === 'login' ? 'current-password' : 'new-password'}
        value={password}
        onChange={(event) => setPassword(event.target.value)}
      />
      {error && <p className="nuvio-settings__error" role="alert">{error}</p>}
      <button type="submit" className="btn-primary" disabled={busy}>
        {busy ? t('account.authenticating') : t(`account.${mode}`)}
      </button>
      <p className="theme-hint">{t('settings:nuvio.disclaimer')}</p>
    </form>
  );
}

/** Asks a locked profile's PIN; four digits submit at once. */
export function PinDialog({ profile, onUnlock, onClose }) {
  const { t } = useTranslation('nuvio');
  const [pin, setPin] = useState('');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const field = useRef(null);
  useEscapeKey(onClose, { first: true });
  useEffect(() => field.current?.focus(), []);

  const verify = async (value) => {
    setBusy(true);
    setError('');
    let unlocked = false;
    try {
      unlocked = await onUnlock(value);
      if (!unlocked) setError(t('profiles.unlockFailed'));
    } catch (failure) {
      setError(messageOf(failure) || t('profiles.incorrectPin'));
    }
    setBusy(false);
    if (unlocked) {
      onClose();
      return;
    }
    setPin('');
    field.current?.focus();
  };

  const type = (text) => {
    const digits = text.replace(/\D/g, '').slice(0, PIN_LENGTH);
    setPin(digits);
    if (digits.length === PIN_LENGTH && !busy) verify(digits);
  };

  return (
    <div className="modal-backdrop confirm-backdrop" role="presentation">
      <form
        className="modal confirm-dialog nuvio-pin-dialog"
        role="dialog"
        aria-modal="true"
        aria-labelledby="nuvio-pin-title"
        onSubmit={(event) => {
          event.preventDefault();
          if (pin && !busy) verify(pin);
        }}
      >
        <h2 id="nuvio-pin-title">{t('profiles.pinTitle')}</h2>
        <p className="confirm-message">{t('profiles.pinText', { name: profile.name })}</p>
        <input
          ref={field}
          type="password"
          inputMode="numeric"
          aria-label={t('profiles.pinField')}
          maxLength={PIN_LENGTH}
          value={pin}
          disabled={busy}
          onChange={(event) => type(event.target.value)}
        />
        {error && <p className="nuvio-settings__error" role="alert">{error}</p>}
        <div className="confirm-buttons">
          <button type="button" className="btn-secondary" onClick={onClose}>{t('profiles.cancel')}</button>
          <button type="submit" className="btn-primary" disabled={busy || !pin}>
            {busy ? t('profiles.verifying') : t('profiles.unlock')}
          </button>
        </div>
      </form>
    </div>
  );
}

function AddProfileForm({ onCreate, onCancel }) {
  const { t } = useTranslation('nuvio');
  const id = useId();
  const [name, setName] = useState('');
  const [colour, setColour] = useState(PROFILE_COLOURS[0]);
  return (
    <form
      className="nuvio-settings__add-profile"
      onSubmit={(event) => {
        event.preventDefault();
        if (name.trim()) onCreate(name.trim(), colour);
      }}
    >
      <label className="theme-field-label" htmlFor={`${id}-name`}>{t('profiles.name')}</label>
      <input id={`${id}-name`} value={name} onChange={(event) => setName(event.target.value)} />
      <div className="nuvio-settings__colours" role="radiogroup" aria-label={t('profiles.name')}>
        {PROFILE_COLOURS.map((value) => (
          <button
            key={value}
            type="button"
            role="radio"
            aria-checked={colour === value}
            aria-label={t('profiles.colour', { colour: value })}
            className={`nuvio-settings__swatch${colour === value ? ' is-active' : ''}`}
            style={{ '--swatch-colour': value }}
            onClick={() => setColour(value)}
          />
        ))}
      </div>
      <div className="nuvio-settings__row">
        <button type="submit" className="btn-primary" disabled={!name.trim()}>{t('profiles.create')}</button>
        <button type="button" className="btn-secondary" onClick={onCancel}>{t('profiles.cancel')}</button>
      </div>
    </form>
  );
}

/**
 * The signed-in account: who, when it last synced, Sync Now and Sign Out,
 * and the profiles. `ask` ({message, onConfirm}) puts a question; `tell`
 * (message, tone) a notice.
 */
export function AccountSection({ auth, ask, tell }) {
  const { t, i18n } = useTranslation('nuvio');
  const user = useStore(auth, (state) => state.user);
  const lastSyncTime = useStore(auth, (state) => state.lastSyncTime);
  const isSyncing = useStore(auth, (state) => state.isSyncing);
  const profiles = useStore(auth, (state) => state.profiles);
  const active = useStore(auth, (state) => state.activeProfile);
  const [adding, setAdding] = useState(false);
  const [locked, setLocked] = useState(null);

  const choose = async (profile) => {
    if (profile.pin_enabled) {
      setLocked(profile);
      return;
    }
    await auth.getState().selectProfile(profile.profile_index);
  };
  const attempt = async (work) => {
    try {
      await work();
    } catch (error) {
      tell(messageOf(error), 'error');
    }
  };

  return (
    <section className="theme-card nuvio-settings__account">
      <div className="nuvio-settings__who">
        <div>
          <span className="theme-field-label">{t('account.signedInAs')}</span>
          <strong>{user?.email ?? ''}</strong>
          <small className="theme-hint">
            {lastSyncTime ? t('account.synced', { time: new Date(lastSyncTime).toLocaleString(i18n.language) }) : t('account.neverSynced')}
          </small>
        </div>
        <div className="nuvio-settings__row">
          <button type="button" className="btn-secondary" disabled={isSyncing} onClick={() => attempt(() => auth.getState().syncNow(true))}>
            {t('account.syncNow')}
          </button>
          <button type="button" className="btn-secondary" onClick={() => attempt(() => auth.getState().logout())}>
            {t('account.signOut')}
          </button>
        </div>
      </div>
      <h4>{t('profiles.title', { count: profiles.length })}</h4>
      <ul className="nuvio-settings__profiles">
        {profiles.map((profile) => {
          const isActive = active?.profile_index === profile.profile_index;
          return (
            <li key={profile.profile_index} className={`nuvio-settings__profile${isActive ? ' is-active' : ''}`}>
              <button type="button" className="nuvio-settings__profile-pick" onClick={() => attempt(() => choose(profile))}>
                <span className="nuvio-settings__avatar" style={{ '--swatch-colour': profile.avatar_color_hex || PROFILE_COLOURS[0] }}>
                  {String(profile.name ?? '?').slice(0, 1).toUpperCase()}
                </span>
                <span>{profile.name}</span>
                {profile.pin_enabled && <small className="theme-hint">{t('profiles.pinRequired')}</small>}
                {isActive && <span className="nuvio-settings__badge">{t('profiles.active')}</span>}
              </button>
              <button
                type="button"
                className="btn-danger"
                onClick={() => ask({
                  message: t('profiles.deleteConfirm', { name: profile.name }),
                  onConfirm: () => attempt(() => auth.getState().deleteProfile(profile.profile_index)),
                })}
              >
                {t('profiles.delete')}
              </button>
            </li>
          );
        })}
      </ul>
      {profiles.length < 4 && !adding && (
        <button type="button" className="btn-secondary" onClick={() => setAdding(true)}>{t('profiles.add')}</button>
      )}
      {adding && (
        <AddProfileForm
          onCancel={() => setAdding(false)}
          onCreate={(name, colour) => attempt(async () => {
            await auth.getState().createProfile(name, colour);
            setAdding(false);
          })}
        />
      )}
      {locked && (
        <PinDialog
          profile={locked}
          onUnlock={(pin) => auth.getState().selectProfile(locked.profile_index, pin)}
          onClose={() => setLocked(null)}
        />
      )}
    </section>
  );
}
