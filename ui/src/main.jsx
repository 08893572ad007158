// The page's entry stays tiny so that the splash in index.html reaches the
// screen before the page's modules are fetched, parsed and run.
import { afterFirstFrame } from './bootstrap/afterFirstFrame.js';

afterFirstFrame(() => {
  document.getElementById('boot-splash')?.classList.add('boot-splash--turning');
  import('./bootstrap/pageMain.jsx');
});
