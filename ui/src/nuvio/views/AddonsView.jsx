import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { openAddonConfigure, addonConfigureUrl } from '../../addons/index.js';
import { listOr, useNuvioPage } from './pageContext.js';

/** The profile's addons: install one by its manifest address, configure, switch off or remove them. */
export default function AddonsView() {
  const { t } = useTranslation('nuvio');
  const { services, dialog } = useNuvioPage();
  const addons = listOr(services.useAddonStore((s) => s.addons));
  const [url, setUrl] = useState('');
  const [busy, setBusy] = useState(false);
  const session = () => {
    const { token, activeProfile } = services.useAuthStore.getState();
    return token && activeProfile ? [token, activeProfile.profile_index] : null;
  };
  const run = async (operation, fallback) => {
    const ids = session();
    if (!ids) {
      dialog.showError(t('home.addons.title'), t('home.addons.signInFirst'));
      return false;
    }
    try {
      await operation(...ids);
      return true;
    } catch (failure) {
      dialog.showError(t('home.addons.title'), failure?.message || fallback);
      return false;
    }
  };
  const install = async (event) => {
    event.preventDefault();
    if (!url.trim()) return;
    setBusy(true);
    const store = services.useAddonStore.getState();
    const done = await run((token, index) => store.addAddon(token, index, url.trim()), t('home.addons.installFailed'));
    setBusy(false);
    if (done) {
      setUrl('');
      dialog.showSuccess(t('home.addons.title'), t('home.addons.installed'));
    }
  };
  const remove = (addon) => dialog.showConfirm(t('home.addons.uninstall'), t('home.addons.uninstallQuestion'), () => {
    run((token, index) => services.useAddonStore.getState().removeAddon(token, index, addon.id), t('home.addons.removeFailed'));
  });
  return (
    <div className="nuvio-addons">
      <section className="nuvio-card-panel">
        <h3>{t('home.addons.installTitle')}</h3>
        <p className="nuvio-muted">{t('home.addons.installText')}</p>
        <form className="nuvio-toolbar" onSubmit={install}>
          <input type="url" value={url} placeholder={t('home.addons.placeholder')} aria-label={t('home.addons.placeholder')}
            onChange={(event) => setUrl(event.target.value)} />
          <button type="submit" className="nuvio-button is-primary" disabled={busy}>{busy ? t('home.addons.installing') : t('home.addons.install')}</button>
        </form>
      </section>
      <h3>{t('home.addons.installedTitle', { count: addons.length })}</h3>
      {addons.length === 0 ? <p className="nuvio-empty">{t('home.addons.none')}</p> : (
        <ul className="nuvio-addon-list">
          {addons.map((addon) => (
            <li key={addon.id} className="nuvio-card-panel nuvio-addon">
              <div>
                <strong>{addon.manifest?.name ?? addon.id}</strong>
                {addon.manifest?.version && <span className="nuvio-muted">{` v${addon.manifest.version}`}</span>}
                {addon.manifest?.description && <p className="nuvio-muted">{addon.manifest.description}</p>}
                <p className="nuvio-muted nuvio-small">{addon.baseUrl}</p>
              </div>
              <div className="nuvio-toolbar">
                {addonConfigureUrl(addon.baseUrl) && (
                  <button type="button" className="nuvio-icon-button" aria-label={t('home.addons.configure')} onClick={() => openAddonConfigure(addon.baseUrl)}>⚙</button>
                )}
                <button type="button" className="nuvio-button"
                  onClick={() => run((token, index) => services.useAddonStore.getState().toggleAddon(token, index, addon.id), t('home.addons.toggleFailed'))}>
                  {addon.enabled === false ? t('home.addons.enable') : t('home.addons.disable')}
                </button>
                <button type="button" className="nuvio-button" onClick={() => remove(addon)}>{t('home.addons.uninstall')}</button>
              </div>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
