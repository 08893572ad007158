import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useShallow } from 'zustand/react/shallow';
import { useUIStore } from '../../uiState/uiStore.js';
import { PosterSizeSlider } from '../../vod/index.js';
import { listOr, useNuvioPage } from './pageContext.js';

export const openNuvioSettings = () => window.dispatchEvent(new CustomEvent('open-settings', { detail: { tab: 'nuvio' } }));

/** The card a signed-out user sees: why to sign in, and the sign-in or sign-up form. */
export function SignInCard() {
  const { t } = useTranslation('nuvio');
  const { services } = useNuvioPage();
  const [register, setRegister] = useState(false);
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const submit = async (event) => {
    event.preventDefault();
    if (!email.trim() || !password) {
      setError(t('home.signIn.fillAll'));
      return;
    }
    setBusy(true);
    setError('');
    try {
      const store = services.useAuthStore.getState();
      await (register ? store.signup : store.login)(email.trim(), password);
    } catch (failure) {
      setError(failure?.message || (register ? t('home.signIn.registerFailed') : t('home.signIn.loginFailed')));
    } finally {
      setBusy(false);
    }
  };
  return (
    <div className="nuvio-center">
      <div className="nuvio-card-panel nuvio-signin">
        <h2>{t('home.signIn.offlineTitle')}</h2>
        <p className="nuvio-muted">{t('home.signIn.offlineText')}</p>
        <form onSubmit={submit} className="nuvio-form">
          <h3>{register ? t('home.signIn.createTitle') : t('home.signIn.signInTitle')}</h3>
          <input type="email" value={email} placeholder={t('home.signIn.email')} aria-label={t('home.signIn.email')}
            onChange={(event) => setEmail(event.target.value)} />
          <input type="password" value={password} placeholder={t('home.signIn.password')} aria-label={t('home.signIn.password')}
            onChange={(event) => setPassword(event.target.value)} />
          {error && <p className="nuvio-error" role="alert">{error}</p>}
          <button type="submit" className="nuvio-button is-primary" disabled={busy}>
            {busy ? t('home.signIn.authenticating') : register ? t('home.signIn.signUp') : t('home.signIn.login')}
          </button>
          <button type="button" className="nuvio-link" onClick={() => { setRegister(!register); setError(''); }}>
            {register ? t('home.signIn.haveAccount') : t('home.signIn.needAccount')}
          </button>
        </form>
        <p className="nuvio-muted nuvio-small">{t('home.signIn.disclaimer')}</p>
        <button type="button" className="nuvio-link" onClick={openNuvioSettings}>{t('home.signIn.advanced')}</button>
      </div>
    </div>
  );
}

const initial = (name) => String(name ?? '?').trim().charAt(0).toUpperCase() || '?';

/** Selects a profile, through the PIN dialog when it is locked. */
export function useProfileChooser(services, dialog) {
  const { t } = useTranslation('nuvio');
  const [locked, setLocked] = useState(null);
  const choose = async (profile) => {
    const select = async (pin) => {
      try {
        await services.useAuthStore.getState().selectProfile(profile.profile_index, pin);
      } catch (failure) {
        dialog?.showError(t('home.profiles.failed'), failure?.message ?? '');
      }
    };
    if (!profile?.pin_enabled) return select();
    if (services.PinDialog) return setLocked(profile);
    // Without the client's own PIN dialog the page's prompt asks.
    return dialog?.showPrompt(t('home.profiles.pinTitle'), t('home.profiles.locked', { name: profile.name }), (pin) => select(pin));
  };
  const { PinDialog } = services;
  const pinDialog = locked && PinDialog ? (
    <PinDialog profile={locked} onClose={() => setLocked(null)}
      onUnlock={(pin) => services.useAuthStore.getState().selectProfile(locked.profile_index, pin)} />
  ) : null;
  return { choose, pinDialog, pinOpen: Boolean(locked), closePin: () => setLocked(null) };
}

/** The profile tiles of a signed-in user without an active profile. */
export function ProfilePicker({ chooser }) {
  const { t } = useTranslation('nuvio');
  const { services } = useNuvioPage();
  const profiles = listOr(services.useAuthStore((s) => s.profiles));
  return (
    <div className="nuvio-center">
      <div className="nuvio-profiles">
        <h2>{t('home.profiles.select')}</h2>
        <p className="nuvio-muted">{t('home.profiles.choose')}</p>
        <div className="nuvio-profiles__grid">
          {profiles.map((profile) => (
            <button key={profile.profile_index} type="button" className="nuvio-profile-tile" onClick={() => chooser.choose(profile)}>
              <span className="nuvio-avatar" style={{ '--nuvio-avatar': profile.avatar_color_hex || undefined }}>{initial(profile.name)}</span>
              <span className="nuvio-profile-tile__name">{profile.name}</span>
              {profile.pin_enabled && <span className="nuvio-badge">{t('home.profiles.pinRequired')}</span>}
            </button>
          ))}
        </div>
        <p className="nuvio-muted">
          {t('home.profiles.manageIn')}{' '}
          <button type="button" className="nuvio-link" onClick={() => useUIStore.getState().setNuvioView('settings')}>{t('home.topBar.settings')}</button>
        </p>
      </div>
    </div>
  );
}

const TOP_VIEWS = [['home', 'home'], ['library', 'library'], ['search', 'discover'], ['addons', 'addons'], ['settings', 'settings']];

/** The page's top bar: views, the quick search and the profile switcher. */
export function TopBar({ onView, chooser, query, onQuery }) {
  const { t } = useTranslation('nuvio');
  const { services } = useNuvioPage();
  const ui = useUIStore(useShallow((s) => ({ view: s.nuvioView, posterSize: s.nuvioPosterSize })));
  const { profile, profiles } = services.useAuthStore(useShallow((s) => ({ profile: s.activeProfile ?? null, profiles: listOr(s.profiles) })));
  const [open, setOpen] = useState(false);
  return (
    <header className="nuvio-top">
      <span className="nuvio-top__brand">{t('home.topBar.brand')}</span>
      <PosterSizeSlider value={ui.posterSize} onChange={(size) => useUIStore.getState().setNuvioPosterSize(size)} />
      <nav className="nuvio-nav" aria-label={t('home.topBar.views')}>
        {TOP_VIEWS.map(([view, label]) => (
          <button key={view} type="button" className={`nuvio-nav__item${ui.view === view ? ' is-active' : ''}`}
            aria-current={ui.view === view ? 'page' : undefined} onClick={() => onView(view)}>
            {t(`home.topBar.${label}`)}
          </button>
        ))}
      </nav>
      {profile && (
        <>
          <input className="nuvio-quick-search" type="search" value={query} placeholder={t('home.topBar.quickSearch')}
            aria-label={t('home.topBar.quickSearch')} onChange={(event) => onQuery(event.target.value)} />
          <div className="nuvio-profile-menu">
            <button type="button" className="nuvio-profile-badge" aria-expanded={open} onClick={() => setOpen(!open)}>
              <span className="nuvio-avatar is-small" style={{ '--nuvio-avatar': profile.avatar_color_hex || undefined }}>{initial(profile.name)}</span>
              <span>{profile.name}</span>
              <span aria-hidden="true">{open ? '▲' : '▼'}</span>
            </button>
            {open && (
              <div className="nuvio-dropdown" role="menu">
                <p className="nuvio-dropdown__title">{t('home.topBar.switchProfile')}</p>
                {profiles.map((entry) => (
                  <button key={entry.profile_index} type="button" role="menuitem" className="nuvio-dropdown__item"
                    onClick={() => { setOpen(false); chooser.choose(entry); }}>
                    <span>{entry.name}</span>
                    {entry.profile_index === profile.profile_index && <span aria-label={t('home.topBar.active')}>✓</span>}
                  </button>
                ))}
                <button type="button" role="menuitem" className="nuvio-dropdown__item" onClick={() => { setOpen(false); onView('settings'); }}>
                  {t('home.topBar.manageProfiles')}
                </button>
              </div>
            )}
          </div>
        </>
      )}
    </header>
  );
}
