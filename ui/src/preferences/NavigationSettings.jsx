import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useShallow } from 'zustand/react/shallow';
import { useSettingsStore } from '../settings/store.js';
import { Toggle } from '../kit/controls.jsx';
import SubTabs from '../kit/SubTabs.jsx';

export const NAV_TAB_IDS = ['movies', 'series', 'dvr', 'sports', 'stremio', 'nuvio', 'jellyfin', 'calendar', 'cast'];
export const GUIDE_BUTTON_IDS = [
  'channel-search', 'alphabet-jumper', 'manage-channels', 'refresh-source', 'epg-shift', 'epg-editor',
  'playlist-editor', 'failover-group', 'channel-probe',
];
const SUB_TABS = ['titlebar', 'category', 'vod', 'epg'];
const LIVE_FLAGS = [
  ['showAllChannels', 'allChannels'], ['showFavorites', 'favorites'], ['showWatchlist', 'watchlist'],
  ['showRecentlyViewed', 'recentlyViewed'],
];
const VOD_FLAGS = [
  ['showVodAll', 'all'], ['showVodFavorites', 'favorites'], ['showVodPlaylists', 'playlists'],
  ['showVodLocal', 'local'], ['showVodRecent', 'recent'],
];

/** The list with `id` shown (every occurrence removed) or hidden (appended). */
export function toggledHidden(list, id, shown) {
  const current = Array.isArray(list) ? list : [];
  return shown ? current.filter((entry) => entry !== id) : [...current, id];
}

function HiddenList({ prefix, ids, hidden, onChange }) {
  const { t } = useTranslation('settings');
  const list = Array.isArray(hidden) ? hidden : [];
  return ids.map((id) => (
    <Toggle
      key={id}
      id={`${prefix}-${id}`}
      label={t(`navigationSettings.${prefix}.${id}`)}
      checked={!list.includes(id)}
      onChange={(shown) => onChange(toggledHidden(list, id, shown))}
    />
  ));
}

/**
 * Which main navigation tabs, guide buttons and built-in sidebar categories
 * show. Without VOD values and handlers it reads and writes the settings
 * store's; the catch-up filter always lives there.
 */
export default function NavigationSettings({
  navHiddenTabs, epgHiddenButtons, onNavHiddenTabsChange, onEpgHiddenButtonsChange, categories, onCategoryChange,
  vod, onVodChange, initialSubTab = null,
}) {
  const { t } = useTranslation('settings');
  const [tab, setTab] = useState(SUB_TABS.includes(initialSubTab) ? initialSubTab : 'titlebar');
  const stored = useSettingsStore(useShallow((s) => ({
    showVodAll: s.showVodAll,
    showVodFavorites: s.showVodFavorites,
    showVodPlaylists: s.showVodPlaylists,
    showVodLocal: s.showVodLocal,
    showVodRecent: s.showVodRecent,
    epgCatchupFilterEnabled: s.epgCatchupFilterEnabled,
  })));
  const vodValues = vod ?? stored;
  const changeVod = onVodChange ?? ((key, value) => useSettingsStore.getState().setVodNavigationSettings({ [key]: value }));

  return (
    <div className="navigation-settings">
      <SubTabs
        label={t('tabs.navigation')}
        tabs={SUB_TABS.map((id) => [id, t(`navigationSettings.tabs.${id}`)])}
        active={tab}
        onChoose={setTab}
      />
      <section className="theme-card" role="tabpanel" aria-label={t(`navigationSettings.tabs.${tab}`)}>
        {tab === 'titlebar' && (
          <>
            <h4>{t('navigationSettings.titlebarTitle')}</h4>
            <p className="theme-hint">{t('navigationSettings.titlebarHint')}</p>
            <HiddenList prefix="navTabs" ids={NAV_TAB_IDS} hidden={navHiddenTabs} onChange={onNavHiddenTabsChange} />
          </>
        )}
        {tab === 'category' && (
          <>
            <h4>{t('navigationSettings.categoryTitle')}</h4>
            <p className="theme-hint">{t('navigationSettings.categoryHint')}</p>
            {LIVE_FLAGS.map(([key, text]) => (
              <Toggle
                key={key}
                id={`nav-${key}`}
                label={t(`navigationSettings.live.${text}`)}
                hint={t(`navigationSettings.live.${text}Hint`)}
                checked={categories?.[key] !== false}
                onChange={(on) => onCategoryChange(key, on)}
              />
            ))}
          </>
        )}
        {tab === 'vod' && (
          <>
            <h4>{t('navigationSettings.vodTitle')}</h4>
            <p className="theme-hint">{t('navigationSettings.vodHint')}</p>
            {VOD_FLAGS.map(([key, text]) => (
              <Toggle
                key={key}
                id={`nav-${key}`}
                label={t(`navigationSettings.vod.${text}`)}
                hint={t(`navigationSettings.vod.${text}Hint`)}
                checked={vodValues[key] !== false}
                onChange={(on) => changeVod(key, on)}
              />
            ))}
          </>
        )}
        {tab === 'epg' && (
          <>
            <h4>{t('navigationSettings.epgTitle')}</h4>
            <p className="theme-hint">{t('navigationSettings.epgHint')}</p>
            <HiddenList prefix="guideButtons" ids={GUIDE_BUTTON_IDS} hidden={epgHiddenButtons} onChange={onEpgHiddenButtonsChange} />
            <div className="navigation-settings-row">
              <Toggle
                id="epg-catchup-filter"
                label={t('navigationSettings.catchupFilter')}
                checked={stored.epgCatchupFilterEnabled === true}
                onChange={(on) => useSettingsStore.getState().setEpgCatchupFilterEnabled(on)}
              />
              <span className="navigation-settings-help" role="img" aria-label={t('navigationSettings.catchupFilterHelp')} title={t('navigationSettings.catchupFilterHelp')}>?</span>
            </div>
          </>
        )}
      </section>
    </div>
  );
}
