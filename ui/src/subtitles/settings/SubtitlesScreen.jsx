import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useSettingsStore } from '../../settings/store.js';
import { DEFAULT_SUBTITLE_SETTINGS } from '../../settings/defaults.js';
import { useToastStore } from '../../uiState/toasts.js';
import { mapBackendError } from '../../i18n/mapBackendError.js';
import { invoke } from '../../shell/core.js';
import { Bridge } from '../../platform/player.js';
import { logError } from '../../platform/debug.js';
import { Choice, ColourPicker, Slider, Toggle } from '../../kit/controls.jsx';
import { LINKS, openExternal } from '../../kit/links.js';
import { openSubtitles, subSource } from '../services.js';
import './subtitlesScreen.css';

const LANGUAGE_CODES = ['en', 'es', 'fr', 'de', 'it', 'pt', 'ru', 'ar', 'hi', 'zh', 'ja', 'ko', 'nl', 'pl', 'tr', 'sv', 'da',
  'no', 'fi', 'cs', 'el', 'hu', 'he', 'id', 'ms', 'th', 'vi'];
export const AUDIO_PROFILES = ['off', 'bass', 'voice', 'bass-reduce', 'night'];
const ASS_OVERRIDES = ['yes', 'force', 'scale', 'no'];
const MAX_VOLUMES = [100, 150, 200];
const PROVIDER_NAMES = { subsource: 'SubSource', opensubtitles: 'OpenSubtitles' };
const T = 'subtitlesTab.';

/** The preview's background: the colour with the opacity as a two-digit alpha, or none. */
export function previewBackground(settings) {
  if (!settings.subBackgroundEnabled) return 'transparent';
  const opacity = Math.min(100, Math.max(0, Number(settings.subBackgroundOpacity) || 0));
  const alpha = Math.round((opacity / 100) * 255).toString(16).toUpperCase().padStart(2, '0');
  return `${settings.subBackgroundColor}${alpha}`;
}

const DEFAULT_SERVICES = {
  openSubtitles,
  subSource,
  invoke,
  player: Bridge,
  toast: (text, kind) => useToastStore.getState().addToast(text, kind),
};

function useSubtitleSettings() {
  const stored = useSettingsStore((state) => state.subtitleSettings);
  return { ...DEFAULT_SUBTITLE_SETTINGS, ...(stored ?? {}) };
}

// The key, the login state and the provider are written as a whole object;
// the legacy password field never survives such a write.
function writeWhole(changes) {
  const { subtitleSettings, setSubtitleSettings } = useSettingsStore.getState();
  setSubtitleSettings({ ...subtitleSettings, ...changes, openSubtitlesPassword: undefined });
}

const mergeField = (field, value) => useSettingsStore.getState().setSubtitleSettings({ [field]: value });

function SubSourceCard({ settings, services }) {
  const { t } = useTranslation('settings');
  const [key, setKey] = useState(settings.subsourceApiKey ?? '');
  const [shown, setShown] = useState(false);
  const [status, setStatus] = useState(null);
  const save = async () => {
    const trimmed = key.trim();
    if (trimmed === '') {
      writeWhole({ subsourceApiKey: '' });
      setStatus('valid');
      return;
    }
    setStatus('checking');
    const valid = await services.subSource.validateSubsourceKey(trimmed).catch(() => false);
    if (valid) writeWhole({ subsourceApiKey: trimmed });
    setStatus(valid ? 'valid' : 'invalid');
  };
  const button = { checking: t(`${T}validating`), valid: t(`${T}valid`), invalid: t(`${T}invalid`) }[status] ?? t(`${T}save`);
  return (
    <section className="theme-card">
      <h4>{t(`${T}subsourceTitle`)}</h4>
      <p className="theme-hint">{t(`${T}subsourceDescription`)}</p>
      <div className="settings-links">
        <button type="button" className="settings-link" onClick={() => openExternal(LINKS.subsourceApiKey)}>{t(`${T}subsourceKeyLink`)}</button>
      </div>
      <div className="settings-key-row">
        <input
          id="subsource-api-key"
          className="settings-text-input"
          type={shown ? 'text' : 'password'}
          autoComplete="off"
          aria-label={t(`${T}subsourceTitle`)}
          placeholder={t(`${T}subsourcePlaceholder`)}
          value={key}
          onChange={(event) => { setKey(event.target.value); setStatus(null); }}
        />
        <button type="button" className="btn-secondary settings-key-eye" aria-label={shown ? t(`${T}hideKey`) : t(`${T}showKey`)} onClick={() => setShown((on) => !on)}>
          {shown ? '🙈' : '👁'}
        </button>
        <button type="button" className={`btn-primary settings-key-check is-${status ?? 'idle'}`} disabled={status === 'checking'} onClick={save}>{button}</button>
      </div>
    </section>
  );
}

function LoggedIn({ settings, onLogout }) {
  const { t } = useTranslation('settings');
  const user = settings.openSubtitlesUser ?? {};
  const username = settings.openSubtitlesUsername || user.username || '';
  return (
    <div className="subtitles-account" role="status">
      <p className="subtitles-account-name">
        {t(`${T}loggedInAs`, { username })}
        {user.vip && <span className="subtitles-vip">{t(`${T}vip`)}</span>}
        {user.level && <span className="subtitles-level">{` (${user.level})`}</span>}
      </p>
      {user.allowed_downloads !== undefined && user.allowed_downloads !== null && (
        <p className="theme-hint">{t(`${T}allowedDownloads`, { count: user.allowed_downloads })}</p>
      )}
      <button type="button" className="btn-secondary" onClick={onLogout}>{t(`${T}logout`)}</button>
    </div>
  );
}

function OpenSubtitlesCard({ settings, services }) {
  const { t } = useTranslation('settings');
  const [username, setUsername] = useState('');
  const [password, setPassword] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');

  const login = async () => {
    setBusy(true);
    setError('');
    const result = await services.openSubtitles.openSubtitlesLogin(username, password);
    setBusy(false);
    if (!result.success) {
      const message = mapBackendError(result.error) || t(`${T}loginFailed`);
      setError(message);
      services.toast(message, 'error');
      return;
    }
    const name = username.trim();
    try {
      await services.invoke('save_opensubtitles_credentials', { username: name, password });
    } catch {
      // The session works without it; only the automatic re-login is lost.
    }
    writeWhole({ openSubtitlesToken: result.token, openSubtitlesUser: result.user, openSubtitlesUsername: name });
    setPassword('');
    services.toast(t(`${T}loggedInToast`, { username: name }), 'success');
  };

  const logout = async () => {
    try {
      const result = await services.openSubtitles.openSubtitlesLogout(settings.openSubtitlesToken);
      if (!result.success) logError('[Subtitles] OpenSubtitles logout failed:', result.error);
    } catch (failure) {
      logError('[Subtitles] OpenSubtitles logout failed:', failure);
    }
    try {
      await services.invoke('delete_opensubtitles_credentials');
    } catch {
      // Nothing to delete, or the store is unavailable: the login is gone either way.
    }
    writeWhole({ openSubtitlesToken: '', openSubtitlesUser: undefined, openSubtitlesUsername: '', preferredProvider: 'subsource' });
    setUsername('');
    setPassword('');
    setError('');
  };

  return (
    <section className="theme-card">
      <h4>{t(`${T}openSubtitlesTitle`)}</h4>
      <p className="theme-hint">{t(`${T}openSubtitlesDescription`)}</p>
      <div className="settings-links">
        <button type="button" className="settings-link" onClick={() => openExternal(LINKS.openSubtitlesSignUp)}>{t(`${T}openSubtitlesSignUp`)}</button>
      </div>
      {settings.openSubtitlesToken ? <LoggedIn settings={settings} onLogout={logout} /> : (
        <form className="subtitles-login" onSubmit={(event) => { event.preventDefault(); login(); }}>
          <input
            className="settings-text-input"
            type="text"
            autoComplete="username"
            aria-label={t(`${T}usernameLabel`)}
            placeholder={t(`${T}usernamePlaceholder`)}
            value={username}
            onChange={(event) => setUsername(event.target.value)}
          />
          <input
            className="settings-text-input"
            type="password"
            autoComplete="current-password"
            aria-label={t(`${T}passwordLabel`)}
            placeholder={t(`${T}passwordPlaceholder`)}
            value={password}
            onChange={(event) => setPassword(event.target.value)}
          />
          <button type="submit" className="btn-primary" disabled={busy || username.trim() === '' || password === ''}>
            {busy ? t(`${T}loggingIn`) : t(`${T}login`)}
          </button>
          {error && <p className="subtitles-error" role="alert">{error}</p>}
        </form>
      )}
    </section>
  );
}

function ProviderCard({ settings, services }) {
  const { t } = useTranslation('settings');
  const hasKey = Boolean(settings.subsourceApiKey);
  const loggedIn = Boolean(settings.openSubtitlesToken);
  const choose = (provider) => {
    writeWhole({ preferredProvider: provider });
    services.toast(t(`${T}providerSaved`, { provider: PROVIDER_NAMES[provider] }), 'success');
  };
  return (
    <section className="theme-card">
      <h4>{t(`${T}providerTitle`)}</h4>
      <p className="theme-hint">{t(`${T}providerDescription`)}</p>
      <div className="theme-field">
        <label className="theme-field-label" htmlFor="subtitles-provider">{t(`${T}preferredProvider`)}</label>
        <small className="theme-hint">{t(`${T}preferredProviderHint`)}</small>
        <select id="subtitles-provider" value={settings.preferredProvider} onChange={(event) => choose(event.target.value)}>
          <option value="subsource">{`SubSource${hasKey ? '' : ` ${t(`${T}notConfigured`)}`}`}</option>
          <option value="opensubtitles" disabled={!loggedIn}>{`OpenSubtitles${loggedIn ? '' : ` ${t(`${T}requiresLogin`)}`}`}</option>
        </select>
      </div>
    </section>
  );
}

function AppearanceCard({ settings }) {
  const { t } = useTranslation('settings');
  const languages = [['off', t(`${T}off`)], ...LANGUAGE_CODES.map((code) => [code, t(`${T}languages.${code}`)])];
  return (
    <section className="theme-card">
      <h4>{t(`${T}appearanceTitle`)}</h4>
      <p className="theme-hint">{t(`${T}appearanceDescription`)}</p>
      <Choice id="subtitles-default-language" label={t(`${T}defaultLanguage`)} value={settings.defaultLanguage} options={languages} onChange={(v) => mergeField('defaultLanguage', v)} />
      <Slider label={t(`${T}defaultSize`)} value={settings.defaultSize} min={10} max={80} onChange={(v) => mergeField('defaultSize', v)} />
      <Slider label={t(`${T}verticalPosition`)} value={settings.subVerticalOffset} min={0} max={100} unit="%" onChange={(v) => mergeField('subVerticalOffset', v)} />
      <small className="theme-hint">{t(`${T}verticalPositionHint`)}</small>
      <Choice
        id="subtitles-ass-override"
        label={t(`${T}assOverride`)}
        value={settings.subAssOverride}
        options={ASS_OVERRIDES.map((value) => [value, t(`${T}assOverrides.${value}`)])}
        onChange={(v) => mergeField('subAssOverride', v)}
      />
      <small className="theme-hint">{t(`${T}assOverrideHint`)}</small>
      <ColourPicker label={t(`${T}textColor`)} value={settings.subColor} onChange={(v) => mergeField('subColor', v.toUpperCase())} />
      <Toggle id="subtitles-background" label={t(`${T}background`)} checked={settings.subBackgroundEnabled} onChange={(v) => mergeField('subBackgroundEnabled', v)} />
      {settings.subBackgroundEnabled && (
        <>
          <ColourPicker label={t(`${T}backgroundColor`)} value={settings.subBackgroundColor} onChange={(v) => mergeField('subBackgroundColor', v.toUpperCase())} />
          <Slider label={t(`${T}backgroundOpacity`)} value={settings.subBackgroundOpacity} min={0} max={100} unit="%" onChange={(v) => mergeField('subBackgroundOpacity', v)} />
        </>
      )}
      <ColourPicker label={t(`${T}outlineColor`)} value={settings.subOutlineColor} onChange={(v) => mergeField('subOutlineColor', v.toUpperCase())} />
      <div className="subtitles-preview" aria-label={t(`${T}preview`)}>
        <span
          className="subtitles-preview-text"
          data-testid="subtitles-preview-text"
          style={{ fontSize: `${settings.defaultSize}px`, color: settings.subColor, background: previewBackground(settings) }}
        >
          {t(`${T}previewText`)}
        </span>
      </div>
    </section>
  );
}

// The player's output devices, read once when the pane opens; a failed read leaves none.
function useAudioDevices(player) {
  const [devices, setDevices] = useState([]);
  useEffect(() => {
    let live = true;
    Promise.resolve()
      .then(() => player.getProperty('audio-device-list'))
      .then((answer) => {
        const list = Array.isArray(answer) ? answer : answer?.data;
        if (live && Array.isArray(list)) setDevices(list.filter((device) => device?.name && device.name !== 'auto'));
      })
      .catch(() => {});
    return () => {
      live = false;
    };
  }, [player]);
  return devices;
}

function AudioTab({ settings, services, devices }) {
  const { t } = useTranslation('settings');
  // A change takes effect in the playing video at once.
  const applyField = (field, value) => {
    mergeField(field, value);
    Promise.resolve()
      .then(() => services.player.applyAudioSettings({ ...useSettingsStore.getState().subtitleSettings, [field]: value }))
      .catch(() => {});
  };
  const chooseDevice = (name) => {
    mergeField('audioDevice', name);
    Promise.resolve().then(() => services.player.setProperty('audio-device', name)).catch(() => {});
  };
  const languages = [['default', t(`${T}defaultAudio`)], ...LANGUAGE_CODES.map((code) => [code, t(`${T}languages.${code}`)])];
  const deviceOptions = [['auto', t(`${T}autoDevice`)], ...devices.map((device) => [device.name, device.description || device.name])];
  return (
    <section className="theme-card">
      <h4>{t(`${T}audioTitle`)}</h4>
      <Toggle id="audio-normalize" label={t(`${T}normalize`)} checked={settings.audioNormalize} onChange={(v) => applyField('audioNormalize', v)} />
      <div className="audio-profiles" role="radiogroup" aria-label={t(`${T}audioTitle`)}>
        {AUDIO_PROFILES.map((profile) => (
          <button
            key={profile}
            type="button"
            role="radio"
            aria-checked={settings.audioProfile === profile}
            className={`audio-profile${settings.audioProfile === profile ? ' active' : ''}`}
            onClick={() => applyField('audioProfile', profile)}
          >
            <span className="audio-profile-name">{t(`${T}profiles.${profile}.label`)}</span>
            <small className="audio-profile-description">{t(`${T}profiles.${profile}.description`)}</small>
          </button>
        ))}
      </div>
      <Toggle id="audio-downmix" label={t(`${T}downmix`)} checked={settings.audioDownmixStereo} onChange={(v) => applyField('audioDownmixStereo', v)} />
      <Choice
        id="audio-max-volume"
        label={t(`${T}maxVolume`)}
        value={String(settings.audioMaxVolume)}
        options={MAX_VOLUMES.map((volume) => [String(volume), t(`${T}volumes.${volume}`)])}
        onChange={(v) => applyField('audioMaxVolume', Number(v))}
      />
      <Choice id="audio-default-language" label={t(`${T}defaultAudioLanguage`)} value={settings.defaultAudioLanguage} options={languages} onChange={(v) => mergeField('defaultAudioLanguage', v)} />
      <Choice id="audio-device" label={t(`${T}audioDevice`)} value={settings.audioDevice} options={deviceOptions} onChange={chooseDevice} />
    </section>
  );
}

/** The "Subtitles" settings pane: the subtitle services and defaults, and the player's audio. */
export default function SubtitlesScreen({ initialSubTab = null, services = DEFAULT_SERVICES }) {
  const { t } = useTranslation('settings');
  const [tab, setTab] = useState(initialSubTab === 'audio' ? 'audio' : 'subtitles');
  const settings = useSubtitleSettings();
  const devices = useAudioDevices(services.player);
  return (
    <div className="subtitles-screen">
      <div className="pill-tabs" role="tablist">
        {['subtitles', 'audio'].map((id) => (
          <button key={id} type="button" role="tab" aria-selected={tab === id} className={`pill-tab${tab === id ? ' active' : ''}`} onClick={() => setTab(id)}>
            {t(`${T}tabs.${id}`)}
          </button>
        ))}
      </div>
      {tab === 'subtitles' ? (
        <>
          <SubSourceCard settings={settings} services={services} />
          <OpenSubtitlesCard settings={settings} services={services} />
          <ProviderCard settings={settings} services={services} />
          <AppearanceCard settings={settings} />
        </>
      ) : <AudioTab settings={settings} services={services} devices={devices} />}
    </div>
  );
}
