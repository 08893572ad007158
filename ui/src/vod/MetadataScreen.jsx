import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useShallow } from 'zustand/react/shallow';
import { useSettingsStore } from '../settings/store.js';
import { validateTmdbKey } from './metadata/tmdb.js';
import { Choice, Toggle } from '../kit/controls.jsx';
import KeyField from './KeyField.jsx';
import { LINKS, openExternal } from '../kit/links.js';
import { rpdbKeyTier, validateRpdbKey } from './metadata/rpdb.js';
import { STREAMING_SERVICES, TMDB_LANGUAGES } from './streamingServices.js';

// A key stored when the panel opens counts as valid without a check.
const initialStatus = (key) => (typeof key === 'string' && key !== '' ? 'valid' : null);

// Runs the check of a key; a valid key is stored once more.
function useKeyCheck(key, check, store) {
  const [status, setStatus] = useState(() => initialStatus(key));
  const run = async () => {
    setStatus('checking');
    const valid = key === '' ? true : await check(key);
    setStatus(valid ? 'valid' : 'invalid');
    if (valid) store(key);
  };
  return [status, setStatus, run];
}

function TmdbTab({ checks }) {
  const { t } = useTranslation('settings');
  const s = useSettingsStore(useShallow((state) => ({
    tmdbApiKey: state.tmdbApiKey ?? '',
    tmdbLanguage: state.tmdbLanguage,
    streamingCatalogsEnabled: state.streamingCatalogsEnabled,
    streamingNuvioCatalogsEnabled: state.streamingNuvioCatalogsEnabled,
    enabledStreamingServices: state.enabledStreamingServices,
  })));
  const store = useSettingsStore.getState();
  const [status, setStatus, check] = useKeyCheck(s.tmdbApiKey, checks.tmdb, store.setTmdbApiKey);
  const valid = status === 'valid';
  const enabledServices = Array.isArray(s.enabledStreamingServices) ? s.enabledStreamingServices : [];
  const toggleService = (key) => store.setEnabledStreamingServices(
    enabledServices.includes(key) ? enabledServices.filter((entry) => entry !== key) : [...enabledServices, key],
  );
  return (
    <>
      <section className="theme-card">
        <h4>{t('metadataTab.tmdbTitle')}</h4>
        <p className="theme-hint">{t('metadataTab.tmdbDescription')}</p>
        <div className="settings-links">
          <button type="button" className="settings-link" onClick={() => openExternal(LINKS.tmdbApiKeys)}>{t('metadataTab.tmdbKeyPage')}</button>
          <button type="button" className="settings-link" onClick={() => openExternal(LINKS.tmdbGuide)}>{t('metadataTab.tmdbGuide')}</button>
          <button type="button" className="settings-link" onClick={() => openExternal(LINKS.tmdbSignUp)}>{t('metadataTab.tmdbSignUp')}</button>
        </div>
        <KeyField
          id="tmdb-api-key"
          label={t('metadataTab.accessToken')}
          placeholder={t('metadataTab.accessTokenPlaceholder')}
          value={s.tmdbApiKey}
          status={status}
          onChange={(value) => {
            store.setTmdbApiKey(value);
            setStatus(null);
          }}
          onCheck={check}
        />
      </section>
      <section className="theme-card">
        <Choice
          id="tmdb-language"
          label={t('metadataTab.language')}
          value={s.tmdbLanguage ?? 'en-US'}
          options={TMDB_LANGUAGES}
          onChange={(v) => store.setTmdbLanguage(v)}
        />
        <p className="theme-hint">{t('metadataTab.languageHint')}</p>
      </section>
      <section className="theme-card">
        <h4>{t('metadataTab.streamingTitle')}</h4>
        {!valid && <p className="theme-hint">{t('metadataTab.streamingNeedsKey')}</p>}
        <fieldset className="settings-fieldset" disabled={!valid}>
          <Toggle id="streaming-catalogs" label={t('metadataTab.streamingEnable')} checked={s.streamingCatalogsEnabled} onChange={(v) => store.setStreamingCatalogsEnabled(v)} />
          <Toggle id="streaming-nuvio-catalogs" label={t('metadataTab.streamingNuvio')} checked={s.streamingNuvioCatalogsEnabled} onChange={(v) => store.setStreamingNuvioCatalogsEnabled(v)} />
          <div className="settings-service-grid">
            {STREAMING_SERVICES.map((service) => (
              <button
                key={service.key}
                type="button"
                className={`theme-tile settings-service-card${enabledServices.includes(service.key) ? ' active' : ''}`}
                aria-pressed={enabledServices.includes(service.key)}
                onClick={() => toggleService(service.key)}
              >
                <img src={service.logo} alt="" style={service.filter === 'none' ? undefined : { filter: service.filter }} />
                <span>{service.name}</span>
              </button>
            ))}
          </div>
        </fieldset>
      </section>
      <p className="theme-hint">{t('metadataTab.tmdbDisclaimer')}</p>
    </>
  );
}

function RpdbTab({ checks }) {
  const { t } = useTranslation('settings');
  const s = useSettingsStore(useShallow((state) => ({ key: state.posterDbApiKey ?? '', backdrops: state.rpdbBackdropsEnabled })));
  const store = useSettingsStore.getState();
  const [status, setStatus, check] = useKeyCheck(s.key, checks.rpdb, store.setPosterDbApiKey);
  const tier = rpdbKeyTier(s.key);
  const valid = status === 'valid';
  return (
    <section className="theme-card">
      <h4 className="settings-title-row">
        {t('metadataTab.rpdbTitle')}
        {valid && tier !== null && <span className="settings-badge" data-testid="rpdb-tier">{t('metadataTab.tier', { tier })}</span>}
      </h4>
      <p className="theme-hint">{t('metadataTab.rpdbDescription')}</p>
      <KeyField
        id="rpdb-api-key"
        label={t('metadataTab.apiKey')}
        placeholder={t('metadataTab.rpdbPlaceholder')}
        value={s.key}
        status={status}
        onChange={(value) => {
          store.setPosterDbApiKey(value);
          setStatus(null);
        }}
        onCheck={check}
      />
      {valid && s.key !== '' && (
        <>
          <Toggle
            id="rpdb-backdrops"
            label={t('metadataTab.rpdbBackdrops')}
            disabled={(tier ?? 0) < 2}
            checked={s.backdrops === true}
            onChange={(v) => store.setRpdbBackdropsEnabled(v)}
          />
          {(tier ?? 0) < 2 && <p className="theme-hint">{t('metadataTab.rpdbBackdropsTier')}</p>}
        </>
      )}
    </section>
  );
}

const DEFAULT_CHECKS = { tmdb: (key) => validateTmdbKey(key), rpdb: (key) => validateRpdbKey(key) };

/** The Metadata tab: the TMDB and RPDB keys and the streaming catalogues. */
export default function MetadataScreen({ initialSubTab = null, checks = DEFAULT_CHECKS }) {
  const { t } = useTranslation('settings');
  const [sub, setSub] = useState(initialSubTab === 'rpdb' ? 'rpdb' : 'tmdb');
  return (
    <div className="metadata-screen">
      <div className="pill-tabs" role="tablist">
        {[['tmdb', 'TMDB'], ['rpdb', 'RPDB']].map(([id, label]) => (
          <button key={id} type="button" role="tab" aria-selected={sub === id} className={`pill-tab${sub === id ? ' active' : ''}`} onClick={() => setSub(id)}>{label}</button>
        ))}
      </div>
      {sub === 'tmdb' ? <TmdbTab checks={checks} /> : <RpdbTab checks={checks} />}
    </div>
  );
}
