// "Profile Cloud Settings": the profile's TMDB and debrid members of its
// settings blob, edited here and saved to the profile.
import { useEffect, useId, useState } from 'react';
import { useStore } from 'zustand';
import { useTranslation } from 'react-i18next';
import { Toggle } from '../../../kit/controls.jsx';

const PROVIDERS = [['', 'providerNone'], ['realdebrid', 'providerRealdebrid'], ['premiumize', 'providerPremiumize'], ['torbox', 'providerTorbox']];
const KEY_FIELDS = [['realdebrid', 'keyRealdebrid'], ['premiumize', 'keyPremiumize'], ['torbox', 'keyTorbox']];

const text = (value) => (typeof value === 'string' ? value : '');

/** The form's values read from a settings blob. */
export function cloudForm(blob) {
  const features = blob?.features ?? {};
  const tmdb = features.tmdb_settings ?? {};
  const debrid = features.debrid_settings ?? {};
  const keys = debrid.providerApiKeys ?? {};
  return {
    tmdbEnabled: tmdb.enabled === true,
    apiKey: text(tmdb.apiKey),
    language: text(tmdb.language) || 'en',
    debridEnabled: debrid.enabled === true,
    cloudLibraryEnabled: debrid.cloudLibraryEnabled !== false,
    preferredResolverProviderId: text(debrid.preferredResolverProviderId),
    keys: Object.fromEntries(KEY_FIELDS.map(([name]) => [name, text(keys[name])])),
  };
}

/** The feature changes the form saves. */
export function cloudChanges(form) {
  return {
    debrid_settings: {
      enabled: form.debridEnabled,
      cloudLibraryEnabled: form.cloudLibraryEnabled,
      preferredResolverProviderId: form.preferredResolverProviderId,
      providerApiKeys: Object.fromEntries(KEY_FIELDS.map(([name]) => [name, form.keys[name].trim()])),
    },
    tmdb_settings: { enabled: form.tmdbEnabled, apiKey: form.apiKey.trim(), language: form.language.trim() || 'en' },
  };
}

export default function CloudSettingsSection({ auth, tell }) {
  const { t } = useTranslation('nuvio');
  const id = useId();
  const blob = useStore(auth, (state) => state.settings);
  const [form, setForm] = useState(() => cloudForm(blob));
  const [showToken, setShowToken] = useState(false);
  const [saving, setSaving] = useState(false);
  useEffect(() => setForm(cloudForm(blob)), [blob]);
  const change = (member, value) => setForm((current) => ({ ...current, [member]: value }));

  const save = async () => {
    setSaving(true);
    try {
      await auth.getState().updateSettings(cloudChanges(form));
      tell(t('settings.saveCloudDone'), 'success');
    } catch (error) {
      tell(error?.message || t('settings.saveCloudFailed'), 'error');
    } finally {
      setSaving(false);
    }
  };

  return (
    <section className="theme-card nuvio-settings__cloud">
      <h4>{t('settings.cloudTitle')}</h4>
      <Toggle id={`${id}-tmdb`} label={t('settings.tmdbEnabled')} checked={form.tmdbEnabled} onChange={(on) => change('tmdbEnabled', on)} />
      <label className="theme-field-label" htmlFor={`${id}-token`}>{t('settings.tmdbToken')}</label>
      <div className="nuvio-settings__row">
        <input
          id={`${id}-token`}
          type={showToken ? 'text' : 'password'}
          autoComplete="off"
          value={form.apiKey}
          onChange={(event) => change('apiKey', event.target.value)}
        />
        <button type="button" className="btn-secondary" onClick={() => setShowToken((on) => !on)}>
          {showToken ? t('settings.hide') : t('settings.show')}
        </button>
      </div>
      <label className="theme-field-label" htmlFor={`${id}-language`}>{t('settings.language')}</label>
      <input id={`${id}-language`} value={form.language} onChange={(event) => change('language', event.target.value)} />

      <Toggle id={`${id}-debrid`} label={t('settings.debridEnabled')} checked={form.debridEnabled} onChange={(on) => change('debridEnabled', on)} />
      <Toggle
        id={`${id}-cloud`}
        label={t('settings.cloudLibrary')}
        checked={form.cloudLibraryEnabled}
        onChange={(on) => change('cloudLibraryEnabled', on)}
      />
      <label className="theme-field-label" htmlFor={`${id}-provider`}>{t('settings.preferredProvider')}</label>
      <select
        id={`${id}-provider`}
        value={form.preferredResolverProviderId}
        onChange={(event) => change('preferredResolverProviderId', event.target.value)}
      >
        {PROVIDERS.map(([value, label]) => <option key={value} value={value}>{t(`settings.${label}`)}</option>)}
      </select>
      {KEY_FIELDS.map(([name, label]) => (
        <div key={name} className="nuvio-settings__field">
          <label className="theme-field-label" htmlFor={`${id}-${name}`}>{t(`settings.${label}`)}</label>
          <input
            id={`${id}-${name}`}
            type="password"
            autoComplete="off"
            value={form.keys[name]}
            onChange={(event) => change('keys', { ...form.keys, [name]: event.target.value })}
          />
        </div>
      ))}
      <button type="button" className="btn-primary" disabled={saving} onClick={save}>{t('settings.saveCloud')}</button>
    </section>
  );
}
