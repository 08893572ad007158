// Module start order: libraries and translations, the platform bridge
// (window.storage, window.debug, window.mpv, window.fetchProxy), the settings
// and UI stores from local storage, the appearance (which fills its start-up
// seams); `startPageMain` then runs the start-up steps and the render.
import { createRoot } from 'react-dom/client';
import '../../i18n/index.js';
import '../../library/libraryDb.js';
import '../../platform/index.js';
import '../../settings/store.js';
import '../../uiState/uiStore.js';
import { holdSplashForFirstDesign } from '../../theme/index.js';
import '../settingsPanel/index.js';
import '../../player/appSeams.js';
import '../../epg/provide.js';
import '../../guide/provide.js';
import '../../navigation/provide.js';
import '../../popout/provide.js';
import { startPage } from './start.js';
import { installAutomationHooks } from './automation.js';
import { installSyncSeams } from '../../sync/index.js';
import { provideWhatsNewAtStart } from '../../updates/UpdateDialogs.jsx';
import PageRoot from './PageRoot.jsx';

/** The page's start once its modules have run: the start-up steps and the render. */
export function startPageMain() {
  holdSplashForFirstDesign();
  installAutomationHooks();
  installSyncSeams();
  provideWhatsNewAtStart();
  startPage();
  createRoot(document.getElementById('root')).render(<PageRoot />);
}
