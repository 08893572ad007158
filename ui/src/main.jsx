// The page's entry stays tiny: the splash in index.html is painted before any
// script runs. The page's modules are fetched, parsed and run while the window
// comes up; the page starts and renders once the splash frame is on screen.
import { afterFirstFrame } from './app/bootstrap/afterFirstFrame.js';

const pageMain = import('./app/bootstrap/pageMain.jsx');
afterFirstFrame(() => {
  document.getElementById('boot-splash')?.classList.add('boot-splash--turning');
  pageMain.then(({ startPageMain }) => startPageMain());
});
