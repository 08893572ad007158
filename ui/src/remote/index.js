export { useRemoteSync } from './useRemoteSync.js';
export { default as PhoneRemoteCustomizer } from './PhoneRemoteCustomizer.jsx';
export { normalizeRemoteConfig } from './remoteConfig.js';
