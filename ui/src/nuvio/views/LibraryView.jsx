import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import CloudTab from '../cloud/CloudTab.jsx';
import { MetaCard } from './Cards.jsx';
import { listOr, useNuvioPage } from './pageContext.js';

const asMeta = (entry) => ({
  id: entry.content_id, type: entry.content_type === 'series' ? 'series' : 'movie', name: entry.name, poster: entry.poster,
  background: entry.background, releaseInfo: entry.release_info,
});

/** The profile's starred titles, and the Cloud tab of its debrid files. */
export default function LibraryView() {
  const { t } = useTranslation('nuvio');
  const { services, openMeta, dialog } = useNuvioPage();
  const [tab, setTab] = useState('library');
  const items = listOr(services.useLibraryStore((s) => s.items));
  const settings = services.useAuthStore((s) => s.settings ?? null);
  useEffect(() => {
    services.useLibraryStore.getState().pullLibrary?.();
  }, [services]);
  return (
    <div className="nuvio-library">
      <div className="nuvio-chips" role="tablist">
        {['library', 'cloud'].map((name) => (
          <button key={name} type="button" role="tab" aria-selected={tab === name} className={`nuvio-chip${tab === name ? ' is-active' : ''}`}
            onClick={() => setTab(name)}>
            {t(`library.tabs.${name}`)}
          </button>
        ))}
      </div>
      {tab === 'cloud' && <CloudTab settings={settings} onError={(text) => dialog?.showError(t('cloud.playFailedTitle'), text)} />}
      {tab === 'library' && (items.length === 0 ? <p className="nuvio-empty">{t('library.empty')}</p> : (
        <div className="nuvio-grid">
          {items.map((entry) => {
            const meta = asMeta(entry);
            const note = [entry.release_info, entry.content_type].filter(Boolean).join(' · ');
            return <MetaCard key={entry.content_id} item={meta} note={note} onOpen={() => openMeta(meta)} />;
          })}
        </div>
      ))}
    </div>
  );
}
