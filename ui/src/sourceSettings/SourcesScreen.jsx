import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import SourcesTab from './SourcesTab.jsx';
import EpgSourcesTab from './EpgSourcesTab.jsx';
import DataRefreshTab from './DataRefreshTab.jsx';
import StalkerPrefsTab from './StalkerPrefsTab.jsx';
import GlobalUserAgentTab from './GlobalUserAgentTab.jsx';
import './epgSources.css';

// Sub-tab ids as the settings search and the app root name them.
export const SOURCE_SUB_TABS = Object.freeze(['source', 'epg', 'refresh', 'stalker_prefs', 'useragent']);

/**
 * The sources screen: the playlist sources and, beside them, the global guide
 * links, the refresh settings, the Stalker preferences and the global user
 * agent. `initialSubTab` picks the tab it opens on, else the playlist
 * sources, where `editSourceId` and `draft` go.
 */
export default function SourcesScreen({ initialSubTab = null, editSourceId = null, draft = null }) {
  const { t } = useTranslation('settings');
  const [tab, setTab] = useState(() => (SOURCE_SUB_TABS.includes(initialSubTab) ? initialSubTab : 'source'));
  return (
    <div className="sources-screen">
      <div className="pill-tabs" role="tablist">
        {SOURCE_SUB_TABS.map((id) => (
          <button key={id} type="button" role="tab" aria-selected={tab === id} className={`pill-tab${tab === id ? ' active' : ''}`} onClick={() => setTab(id)}>
            {t(`sources.epgSources.tabs.${id}`)}
          </button>
        ))}
      </div>
      {tab === 'source' && <SourcesTab editSourceId={editSourceId} draft={draft} />}
      {tab === 'epg' && <EpgSourcesTab />}
      {tab === 'refresh' && <DataRefreshTab />}
      {tab === 'stalker_prefs' && <StalkerPrefsTab />}
      {tab === 'useragent' && <GlobalUserAgentTab />}
    </div>
  );
}
