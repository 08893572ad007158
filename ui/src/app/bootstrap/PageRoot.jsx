import { StrictMode } from 'react';
import { I18nextProvider } from 'react-i18next';
import i18n from '../../i18n/index.js';
import { DataVersionProvider } from '../../epg/index.js';
import AppRoot from '../AppRoot.jsx';
import ErrorBoundary from './ErrorBoundary.jsx';
import StartupGate from './StartupGate.jsx';

/** Everything the page renders, outermost first. */
export default function PageRoot({ children = <AppRoot /> }) {
  return (
    <StrictMode>
      <ErrorBoundary>
        <I18nextProvider i18n={i18n}>
          <DataVersionProvider>
            <StartupGate>{children}</StartupGate>
          </DataVersionProvider>
        </I18nextProvider>
      </ErrorBoundary>
    </StrictMode>
  );
}
