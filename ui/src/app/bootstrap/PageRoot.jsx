import { StrictMode } from 'react';
import { I18nextProvider } from 'react-i18next';
import i18n from '../../i18n/index.js';
import AppRoot from '../AppRoot.jsx';
import ErrorBoundary from './ErrorBoundary.jsx';
import StartupGate from './StartupGate.jsx';
import { seams } from './seams.js';

/** Everything the page renders, outermost first. */
export default function PageRoot({ children = <AppRoot /> }) {
  const { SourcesVersionProvider } = seams;
  return (
    <StrictMode>
      <ErrorBoundary>
        <I18nextProvider i18n={i18n}>
          <SourcesVersionProvider>
            <StartupGate>{children}</StartupGate>
          </SourcesVersionProvider>
        </I18nextProvider>
      </ErrorBoundary>
    </StrictMode>
  );
}
