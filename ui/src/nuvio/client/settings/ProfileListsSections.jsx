// The profile's two lists in the settings: its installed addons and its
// provider-script repositories with their scrapers.
import { useId, useState } from 'react';
import { useStore } from 'zustand';
import { useTranslation } from 'react-i18next';
import { Toggle } from '../../../kit/controls.jsx';
import { openAddonConfigure } from '../../../addons/index.js';

const messageOf = (error) => (typeof error === 'string' ? error : String(error?.message ?? ''));

// The addon list of the active profile, or profile 1's for a profile that uses the primary addons.
export const addonProfileOf = (profile) => (
  profile && profile.profile_index !== 1 && profile.uses_primary_addons ? 1 : profile?.profile_index ?? null
);

/** "Nuvio Addons": install by manifest address, configure, enable or disable, uninstall. */
export function AddonsSection({ auth, addons, ask, tell, configure = openAddonConfigure }) {
  const { t } = useTranslation('nuvio');
  const id = useId();
  const list = useStore(addons, (state) => state.addons);
  const loading = useStore(addons, (state) => state.loading);
  const [url, setUrl] = useState('');
  const target = () => {
    const { token, activeProfile } = auth.getState();
    return [token, addonProfileOf(activeProfile)];
  };
  const attempt = async (work, done) => {
    try {
      await work();
      if (done) tell(done, 'success');
    } catch (error) {
      tell(messageOf(error), 'error');
    }
  };

  return (
    <section className="theme-card nuvio-settings__addons">
      <h4>{t('settings.addonsTitle')}</h4>
      <form
        className="nuvio-settings__row"
        onSubmit={(event) => {
          event.preventDefault();
          const address = url.trim();
          if (!address) return;
          attempt(async () => {
            await addons.getState().addAddon(...target(), address);
            setUrl('');
          }, t('settings.addonInstalledDone'));
        }}
      >
        <input id={`${id}-url`} type="url" aria-label={t('settings.addonUrl')} placeholder={t('settings.addonUrl')} value={url} onChange={(event) => setUrl(event.target.value)} />
        <button type="submit" className="btn-primary" disabled={loading || !url.trim()}>{t('settings.install')}</button>
      </form>
      {list.length === 0 && <p className="theme-hint">{t('settings.noAddons')}</p>}
      <ul className="nuvio-settings__list">
        {list.map((addon) => (
          <li key={addon.id} className={addon.enabled === false ? 'is-disabled' : ''}>
            <span className="nuvio-settings__item-name">{addon.manifest?.name ?? addon.id}</span>
            <div className="nuvio-settings__row">
              <button
                type="button"
                className="btn-secondary"
                aria-label={t('settings.configure')}
                title={t('settings.configure')}
                onClick={() => configure(addon.baseUrl)}
              >
                ⚙
              </button>
              <button type="button" className="btn-secondary" onClick={() => attempt(() => addons.getState().toggleAddon(...target(), addon.id))}>
                {addon.enabled === false ? t('settings.enable') : t('settings.disable')}
              </button>
              <button
                type="button"
                className="btn-danger"
                onClick={() => ask({
                  message: t('settings.uninstallConfirm'),
                  onConfirm: () => attempt(() => addons.getState().removeAddon(...target(), addon.id)),
                })}
              >
                {t('settings.uninstall')}
              </button>
            </div>
          </li>
        ))}
      </ul>
    </section>
  );
}

function RepositoryItem({ repository, scrapers, plugins }) {
  const { t } = useTranslation('nuvio');
  const id = useId();
  const [error, setError] = useState('');
  const refresh = async () => {
    setError('');
    try {
      await plugins.getState().refreshRepository(repository.manifestUrl);
    } catch (failure) {
      setError(messageOf(failure));
    }
  };
  const message = repository.errorMessage || error;
  return (
    <li className="nuvio-settings__repository">
      <div className="nuvio-settings__row nuvio-settings__repository-head">
        <span className="nuvio-settings__item-name">{repository.name}</span>
        {repository.version && <small className="theme-hint">{repository.version}</small>}
        <button type="button" className="btn-secondary" disabled={repository.isRefreshing} onClick={refresh}>
          {repository.isRefreshing ? t('settings.refreshing') : t('settings.refresh')}
        </button>
        <button
          type="button"
          className="btn-danger"
          onClick={() => Promise.resolve(plugins.getState().removeRepository(repository.manifestUrl)).catch(() => {})}
        >
          {t('settings.remove')}
        </button>
      </div>
      {message && <p className="nuvio-settings__error" role="alert">{t('settings.error', { message })}</p>}
      {scrapers.length > 0 && (
        <div className="nuvio-settings__scrapers">
          <span className="theme-field-label">{t('settings.scrapers')}</span>
          {scrapers.map((scraper) => (
            <Toggle
              key={scraper.id}
              id={`${id}-${scraper.id}`}
              label={scraper.name ?? scraper.id}
              checked={scraper.enabled !== false}
              onChange={(on) => plugins.getState().toggleScraper(scraper.id, on)}
            />
          ))}
        </div>
      )}
    </li>
  );
}

/** "Nuvio Scrapers / Plugins" over the provider-script store. */
export function PluginsSection({ plugins }) {
  const { t } = useTranslation('nuvio');
  const id = useId();
  const pluginsEnabled = useStore(plugins, (state) => state.pluginsEnabled !== false);
  const grouped = useStore(plugins, (state) => state.groupStreamsByRepository === true);
  const repositories = useStore(plugins, (state) => state.repositories ?? []);
  const scrapers = useStore(plugins, (state) => state.scrapers ?? []);
  const isLoading = useStore(plugins, (state) => state.isLoading === true);
  const [url, setUrl] = useState('');
  const [error, setError] = useState('');

  const install = async (event) => {
    event.preventDefault();
    setError('');
    try {
      await plugins.getState().addRepository(url.trim());
      setUrl('');
    } catch (failure) {
      setError(messageOf(failure) || t('settings.addRepositoryFailed'));
    }
  };

  return (
    <section className="theme-card nuvio-settings__plugins">
      <h4>{t('settings.pluginsTitle')}</h4>
      <Toggle id={`${id}-on`} label={t('settings.pluginsEnabled')} checked={pluginsEnabled} onChange={(on) => plugins.getState().setPluginsEnabled(on)} />
      <Toggle
        id={`${id}-group`}
        label={t('settings.groupByRepository')}
        checked={grouped}
        onChange={(on) => plugins.getState().setGroupStreamsByRepository(on)}
      />
      <form className="nuvio-settings__row" onSubmit={install}>
        <input
          id={`${id}-url`}
          type="url"
          aria-label={t('settings.repositoryUrl')}
          placeholder={t('settings.repositoryUrl')}
          value={url}
          onChange={(event) => setUrl(event.target.value)}
        />
        <button type="submit" className="btn-primary" disabled={isLoading || !url.trim()}>{t('settings.install')}</button>
      </form>
      {error && <p className="nuvio-settings__error" role="alert">{error}</p>}
      <span className="theme-field-label">{t('settings.installedRepositories')}</span>
      {repositories.length === 0 && <p className="theme-hint">{t('settings.noRepositories')}</p>}
      <ul className="nuvio-settings__list">
        {repositories.map((repository) => (
          <RepositoryItem
            key={repository.manifestUrl}
            repository={repository}
            scrapers={scrapers.filter((scraper) => scraper.repositoryUrl === repository.manifestUrl)}
            plugins={plugins}
          />
        ))}
      </ul>
    </section>
  );
}
