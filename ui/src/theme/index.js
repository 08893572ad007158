// The page's appearance: fills the start-up seams with the design switch and
// the theme applier, and brings the main sheet.
import { provideStartupSeams } from '../app/bootstrap/seams.js';
import { applyUiVersion } from './design.js';
import { installThemeApplier } from './applier.js';
import { holdSplash } from './splash.js';
import './styles/main.css';

// The splash goes once the first design applied (by the applier or the
// start-up seam, whichever runs first) has its sheets.
let firstDesign;
const designLoaded = new Promise((resolve) => { firstDesign = resolve; });
const switchDesign = (design) => {
  const loading = applyUiVersion(design);
  firstDesign(loading);
  return loading;
};

provideStartupSeams({
  applyUiDesign: switchDesign,
  installThemeApplier: (store) => installThemeApplier(store, { switchDesign }),
});

/** Keeps the splash over the page until the first design has its sheets; runs as the page starts. */
export function holdSplashForFirstDesign() {
  holdSplash(designLoaded);
}
