// Puts the settings panel in the app root's settings seam. The panel and its
// screens load when it first opens: the home screen does not need them.
import { createElement, lazy, Suspense } from 'react';
import { provideAppSeams } from '../seams.js';

const SettingsPanel = lazy(() => import('./SettingsPanel.jsx'));

function LazySettingsPanel(props) {
  return createElement(Suspense, { fallback: null }, createElement(SettingsPanel, props));
}

provideAppSeams({ SettingsPopup: LazySettingsPanel });
