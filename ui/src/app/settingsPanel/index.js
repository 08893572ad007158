// The settings panel as the app root opens it. The panel and its screens load
// when it first opens: the home screen does not need them.
import { createElement, lazy, Suspense } from 'react';

const SettingsPanel = lazy(() => import('./SettingsPanel.jsx'));

/** The settings popup: the panel, once its chunk has loaded. */
export function SettingsPopup(props) {
  return createElement(Suspense, { fallback: null }, createElement(SettingsPanel, props));
}
