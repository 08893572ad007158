import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { LogoSettingsTab } from '../../logos/index.js';
import ChannelsSettingsSection from './ChannelsSettingsSection.jsx';
import EpgGridTab from './EpgGridTab.jsx';
import FavoritesTab from './FavoritesTab.jsx';
import FontSizesTab from './FontSizesTab.jsx';
import LiveViewSettings from './LiveViewSettings.jsx';
import WidgetSettings from './WidgetSettings.jsx';
import { handlerName } from './handlerName.js';
import './liveTvSettings.css';

// The tabs in the bar's order, each with the key of its title.
export const LIVE_TV_TABS = Object.freeze([
  ['epg', 'epg'],
  ['logos', 'logos'],
  ['font-size', 'fontSize'],
  ['sort-order', 'sortOrder'],
  ['search', 'search'],
  ['live-view', 'liveView'],
  ['widgets', 'widgets'],
  ['favorites', 'favorites'],
]);

const isTab = (id) => LIVE_TV_TABS.some(([tab]) => tab === id);

// The values the logo settings read, handed over as one object.
export const LOGO_SETTING_KEYS = Object.freeze([
  'epgPreferEpgLogos', 'epgLogoDisplay', 'channelLogoSize', 'channelLogoRoundEdges', 'channelLogoPadding', 'logoSmartTrim',
  'logoLightBackgroundDetection', 'logoDefaultBackground', 'sourceLogoDisplayOverrides', 'sourceLogoBackgroundOverrides',
  'logoCacheEnabled', 'logoCacheMaxMb', 'logoCacheTtlDays',
]);

function LogosTab(props) {
  const settings = Object.fromEntries(LOGO_SETTING_KEYS.map((key) => [key, props[key]]));
  return (
    <LogoSettingsTab
      settings={settings}
      onChange={(key, value) => props[handlerName(key)]?.(value)}
      onSourceDisplayOverride={(sourceId, value) => props.onSetSourceLogoDisplayOverride?.(sourceId, value)}
      onSourceBackgroundOverride={(sourceId, value) => props.onSetSourceLogoBackgroundOverride?.(sourceId, value)}
    />
  );
}

const SCREENS = {
  epg: EpgGridTab,
  logos: LogosTab,
  'font-size': FontSizesTab,
  'sort-order': (props) => <ChannelsSettingsSection {...props} showMode="sort-order" />,
  search: (props) => <ChannelsSettingsSection {...props} showMode="search" />,
  'live-view': LiveViewSettings,
  widgets: WidgetSettings,
  favorites: FavoritesTab,
};

/**
 * The LiveTV page of the settings: eight tabs over the guide, logo, font,
 * sort, search, overlay, widget and favourites settings. Every value comes in
 * with its change handler (`on` + Setting + `Change`); the page keeps only
 * the chosen tab, which `initialSubTab` sets whenever it is given anew.
 */
export default function LiveTvSettings({ initialSubTab = null, ...props }) {
  const { t } = useTranslation('settings');
  const [tab, setTab] = useState(() => (isTab(initialSubTab) ? initialSubTab : 'epg'));
  useEffect(() => {
    if (isTab(initialSubTab)) setTab(initialSubTab);
  }, [initialSubTab]);
  const Screen = SCREENS[tab];
  return (
    <div className="livetv-settings">
      <div className="pill-tabs livetv-settings-tabs" role="tablist" aria-label={t('livetv.tabsLabel')}>
        {LIVE_TV_TABS.map(([id, key]) => (
          <button
            key={id}
            type="button"
            role="tab"
            data-tab={id}
            aria-selected={tab === id}
            className={`pill-tab${tab === id ? ' active' : ''}`}
            onClick={() => setTab(id)}
          >
            {t(`livetv.tabs.${key}`)}
          </button>
        ))}
      </div>
      <div className="livetv-settings-body" role="tabpanel" data-tab={tab}>
        <Screen {...props} />
      </div>
    </div>
  );
}
