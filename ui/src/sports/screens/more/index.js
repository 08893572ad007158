// The sports hub's News, Leaders, Settings and World Cup tabs.
export { default as NewsTab } from './NewsTab.jsx';
export { default as LeadersTab } from './LeadersTab.jsx';
export { default as SportsSettingsTab } from './SportsSettingsTab.jsx';
export { default as WorldCupHub } from './WorldCupHub.jsx';
export { openServiceLink, isWebAddress } from './model.js';
