// The DVR feature's door: the dashboard view and the title bar's recording state.
export { default as DvrDashboard } from './DvrDashboard.jsx';
export { useRecordingStatus } from './useRecordingStatus.js';
