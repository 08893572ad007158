// The sports view placed by the app root.
export { SportsHub, hubTabs, previewVideoProperties } from './SportsHub.jsx';
export { usePreviewGeometry, oneInFlight } from './previewGeometry.js';
export { clampPreviewHeight, readPreviewHeight, PREVIEW_HEIGHT_KEY } from './previewHeight.js';
export { MultiviewFrame, frameCells } from './MultiviewFrame.jsx';
