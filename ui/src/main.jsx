import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './i18n/index.js';
import './library/libraryDb.js';
import BridgeStatus from './app/BridgeStatus.jsx';

createRoot(document.getElementById('root')).render(
  <StrictMode>
    <BridgeStatus />
  </StrictMode>,
);
