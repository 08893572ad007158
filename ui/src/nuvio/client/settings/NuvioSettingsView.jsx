// The Nuvio settings: settings tab "nuvio" and the Nuvio page's Settings
// view. Signed in it holds the account and profiles, the profile's cloud
// settings, its home layout, addons and plugins; signed out the sign-in form.
// The page's stream settings follow in both states.
import { useEffect, useState } from 'react';
import { useStore } from 'zustand';
import { useTranslation } from 'react-i18next';
import ConfirmDialog from '../../../kit/ConfirmDialog.jsx';
import MessageDialog from '../../../kit/MessageDialog.jsx';
import { useNuvioAddonStore, useNuvioAuthStore } from '../nuvioAccount.js';
import { linkedPluginStore } from '../pluginLink.js';
import { AccountSection, SignInForm } from './AccountSection.jsx';
import CloudSettingsSection from './CloudSettingsSection.jsx';
import { AddonsSection, PluginsSection, addonProfileOf } from './ProfileListsSections.jsx';
import StreamSettingsSections from './StreamSettingsSections.jsx';
import '../../../kit/dialog.css';
import './nuvioSettings.css';

/** What opening the panel pulls: profiles, then the active profile's missing blobs and addons. */
export async function loadPanelData(auth, addons) {
  const state = auth.getState();
  if (!state.token) return;
  if (state.profiles.length === 0) await state.fetchProfiles();
  const { activeProfile, settings, homeCatalogSettings, token } = auth.getState();
  if (!activeProfile) return;
  const pulls = [];
  if (!settings) pulls.push(auth.getState().fetchSettings());
  if (!homeCatalogSettings) pulls.push(auth.getState().fetchHomeCatalogSettings());
  if (!addons.getState().initialized) pulls.push(addons.getState().pullAddons(token, addonProfileOf(activeProfile)));
  await Promise.all(pulls);
}

const EMPTY_STORE = { getState: () => ({}), subscribe: () => () => {}, getInitialState: () => ({}) };

/**
 * `settings` and `onChange(key, value)`: the page's stream settings (see
 * StreamSettingsSections). `slots`: {HomeLayoutEditor} (the home-layout
 * editor of the Nuvio page, drawn in its section when given). `trakt`:
 * {connected, onCatalogs, onConnect}. `stores` replaces the account, addon
 * and plugin stores (tests).
 */
export default function NuvioSettingsView({ settings, onChange, slots = {}, trakt, stores = {}, fetchFile }) {
  const { t } = useTranslation('nuvio');
  const auth = stores.auth ?? useNuvioAuthStore;
  const addons = stores.addons ?? useNuvioAddonStore;
  const plugins = stores.plugins ?? linkedPluginStore();
  const token = useStore(auth, (state) => state.token);
  const activeProfile = useStore(auth, (state) => state.activeProfile);
  const addonList = useStore(addons, (state) => state.enabledAddons);
  const scrapers = useStore(plugins ?? EMPTY_STORE, (state) => state.scrapers);
  const [question, setQuestion] = useState(null);
  const [notice, setNotice] = useState(null);
  const ask = (next) => setQuestion(next);
  const tell = (message, tone = 'info') => setNotice({ message, tone });

  useEffect(() => {
    loadPanelData(auth, addons).catch(() => {});
  }, [auth, addons, token, activeProfile?.profile_index]);

  const { HomeLayoutEditor } = slots;
  return (
    <div className="nuvio-settings">
      <section className="theme-card">
        <h3>{t('settings.title')}</h3>
        <p className="theme-hint">{t('settings.description')}</p>
        {!token && <SignInForm auth={auth} />}
      </section>
      {token && (
        <>
          <AccountSection auth={auth} ask={ask} tell={tell} />
          {activeProfile && (
            <>
              <CloudSettingsSection auth={auth} tell={tell} />
              {HomeLayoutEditor && (
                <section className="theme-card nuvio-settings__layout">
                  <h4>{t('settings.homeLayoutTitle')}</h4>
                  <HomeLayoutEditor />
                </section>
              )}
              <AddonsSection auth={auth} addons={addons} ask={ask} tell={tell} />
              {plugins && <PluginsSection plugins={plugins} />}
            </>
          )}
        </>
      )}
      <StreamSettingsSections
        settings={settings}
        onChange={onChange}
        addonNames={(addonList ?? []).map((addon) => addon.manifest?.name ?? addon.id)}
        scraperNames={(Array.isArray(scrapers) ? scrapers : []).filter((scraper) => scraper.enabled !== false).map((scraper) => scraper.name ?? scraper.id)}
        trakt={trakt}
        fetchFile={fetchFile}
      />
      {question && (
        <ConfirmDialog
          title={t('settings.title')}
          message={question.message}
          confirmLabel={t('settings.confirm')}
          cancelLabel={t('settings.cancel')}
          onCancel={() => setQuestion(null)}
          onConfirm={() => {
            const { onConfirm } = question;
            setQuestion(null);
            onConfirm();
          }}
        />
      )}
      {notice && (
        <MessageDialog
          title={t('settings.title')}
          message={notice.message}
          buttonLabel={t('settings.ok')}
          tone={notice.tone}
          onClose={() => setNotice(null)}
        />
      )}
    </div>
  );
}
