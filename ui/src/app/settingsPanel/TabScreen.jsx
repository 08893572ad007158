import { useTranslation } from 'react-i18next';
import { useSettingsStore } from '../../settings/store.js';
import SourcesScreen from '../../sourceSettings/SourcesScreen.jsx';
import SecurityTab from '../../sourceSettings/SecurityTab.jsx';
import DebugTab from '../../sourceSettings/DebugTab.jsx';
import UiTab from '../../appearance/UiTab.jsx';
import StartupScreen from '../../preferences/StartupScreen.jsx';
import ProxyScreen from '../../proxy/ProxyScreen.jsx';
import DiscordScreen from '../../discord/DiscordScreen.jsx';
import MetadataScreen from '../../vod/MetadataScreen.jsx';
import AboutScreen from '../../preferences/AboutScreen.jsx';
import { BackupScreen } from '../../backup/index.js';
import {
  NotBuiltNote, OptimizationTab, ShortcutsSettingsTab, ThemeTab,
} from './hostedTabs.jsx';
import { StremTab } from './StremTab.jsx';
import { NuvioTab } from './NuvioTab.jsx';
import LiveTvScreen from './LiveTvScreen.jsx';
import { ControllersSettings } from '../../controllers/index.js';
import { CacheTab, NavigationTab, PlaybackTab } from './PlaybackTabs.jsx';
import SubtitlesScreen from '../../subtitles/settings/SubtitlesScreen.jsx';
import { SimklSettings, TraktSettings } from '../../scrobbling/index.js';
import { JellyfinSettings } from '../../jellyfin/index.js';

const SCREENS = {
  sources: ({ initialSubTab, editSourceId, sourceDraft }) => (
    <SourcesScreen initialSubTab={initialSubTab} editSourceId={editSourceId} draft={sourceDraft} />
  ),
  livetv: ({ initialSubTab, onChange }) => <LiveTvScreen initialSubTab={initialSubTab} onChange={onChange} />,
  metadata: ({ initialSubTab }) => <MetadataScreen initialSubTab={initialSubTab} />,
  subtitles: ({ initialSubTab }) => <SubtitlesScreen initialSubTab={initialSubTab} />,
  strem: ({ onChange }) => <StremTab onChange={onChange} />,
  nuvio: ({ onChange }) => <NuvioTab onChange={onChange} />,
  discord: ({ onChange }) => <DiscordScreen onChange={onChange} />,
  theme: () => <ThemeTab />,
  ui: (props) => <UiTab {...props} />,
  optimization: () => <OptimizationTab />,
  playback: ({ initialSubTab, storedOnly, onChange }) => (
    <PlaybackTab initialSubTab={initialSubTab} storedOnly={storedOnly} onChange={onChange} />
  ),
  cache: () => <CacheTab />,
  navigation: ({ initialSubTab, onChange }) => <NavigationTab initialSubTab={initialSubTab} onChange={onChange} />,
  startup: ({ onChange }) => <StartupScreen onChange={onChange} />,
  security: () => <SecurityTab />,
  proxy: ({ storedOnly, onChange }) => <ProxyScreen stored={storedOnly} onChange={onChange} />,
  debug: () => <DebugTab />,
  shortcuts: ({ onChange }) => <ShortcutsSettingsTab onChange={onChange} />,
  controllers: () => <ControllersSettings />,
  'export-import': () => <BackupScreen />,
  about: () => <AboutScreen />,
  scrobbling: () => <TraktSettings />,
  simkl: () => <SimklSettings />,
  jellyfin: () => <JellyfinSettings />,
};

// Screens that start from values only the stored object holds wait for it.
const NEED_STORED = new Set(['ui', 'proxy', 'playback']);

function Loading() {
  const { t } = useTranslation('settings');
  return <p className="theme-hint" role="status">{t('panel.loading')}</p>;
}

/**
 * The active tab's screen; a tab whose feature is not built yet says so. No
 * screen shows before the stored settings reached the store: a panel opened
 * right after the start would show, and let the user change, the defaults.
 */
export default function TabScreen(props) {
  const settingsLoaded = useSettingsStore((state) => state.layoutSettingsLoaded === true);
  const Screen = SCREENS[props.tab];
  if (!Screen) return <NotBuiltNote tab={props.tab} />;
  if (!settingsLoaded || (NEED_STORED.has(props.tab) && !props.storedOnly)) return <Loading />;
  return <Screen {...props} />;
}
