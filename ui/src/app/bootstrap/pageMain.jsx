// Module start order: libraries and translations, the platform bridge
// (window.storage, window.debug, window.mpv, window.fetchProxy), the settings
// and UI stores from local storage, the appearance, then the features the app
// root hosts (the player core, the guide data and the guide, the TV focus, the
// pop-out, sync and updates), each bringing its sheets: the sheets cascade in
// this order. `startPageMain` then runs the start-up steps and the render.
import { createRoot } from 'react-dom/client';
import { translationsReady } from '../../i18n/index.js';
import '../../library/libraryDb.js';
import '../../platform/index.js';
import '../../settings/store.js';
import '../../uiState/uiStore.js';
import { holdSplashForFirstDesign } from '../../theme/index.js';
import '../../player/usePlayerCore.js';
import '../../epg/dataVersion.jsx';
import '../../guide/index.js';
import '../../navigation/index.js';
import '../../popout/PopoutPanel.jsx';
import '../../popout/usePopout.js';
import { startPage } from './start.js';
import { installAutomationHooks } from './automation.js';
import '../../sync/index.js';
import '../../updates/UpdateDialogs.jsx';
import PageRoot from './PageRoot.jsx';

/** The page's start once its modules have run: the start-up steps and the render. */
export function startPageMain() {
  holdSplashForFirstDesign();
  installAutomationHooks();
  startPage();
  // A start language other than English is fetched first; without it the page still renders, in English.
  translationsReady.catch(() => {}).then(() => createRoot(document.getElementById('root')).render(<PageRoot />));
}
