// The page's appearance: fills the start-up seams with the design switch and
// the theme applier, brings the main sheet, and hosts the appearance tabs in
// the settings popup until the full settings panel provides its own.
import { provideStartupSeams } from '../bootstrap/seams.js';
import { provideAppSeams, appSeams } from '../app/seams.js';
import { applyUiVersion } from './design.js';
import { installThemeApplier } from './applier.js';
import { holdSplash } from './splash.js';
import SettingsTabHost from './screens/SettingsTabHost.jsx';
import './styles/main.css';

let firstDesign;
const designLoaded = new Promise((resolve) => { firstDesign = resolve; });

provideStartupSeams({
  applyUiDesign: (design) => {
    const loading = applyUiVersion(design);
    firstDesign(loading);
    return loading;
  },
  installThemeApplier: (store) => installThemeApplier(store),
});
if (!appSeams.SettingsPopup) provideAppSeams({ SettingsPopup: SettingsTabHost });

holdSplash(designLoaded);
