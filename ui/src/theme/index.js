// The page's appearance: the design switch and the theme applier the page
// start runs, and the main sheet.
import { applyUiVersion } from './design.js';
import { installThemeApplier as installApplier } from './applier.js';
import { holdSplash } from './splash.js';
import './styles/main.css';

// The splash goes once the first design applied (by the applier or the
// page start, whichever runs first) has its sheets.
let firstDesign;
const designLoaded = new Promise((resolve) => { firstDesign = resolve; });
const switchDesign = (design) => {
  const loading = applyUiVersion(design);
  firstDesign(loading);
  return loading;
};

/** Switches to a design ("v1", "v2", "v3"); answers the loading of its sheets. */
export const applyUiDesign = switchDesign;

/** Makes the page's look follow the settings store from now on. */
export function installThemeApplier(store) {
  return installApplier(store, { switchDesign });
}

/** Keeps the splash over the page until the first design has its sheets; runs as the page starts. */
export function holdSplashForFirstDesign() {
  holdSplash(designLoaded);
}
