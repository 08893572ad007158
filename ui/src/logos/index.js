// The logos feature's door: what other features may use.
export { default as ChannelLogo } from './ChannelLogo.jsx';
export { normalizeLogoPadding } from './logoTile.js';
export { default as LogoSettingsTab } from './LogoSettingsTab.jsx';
