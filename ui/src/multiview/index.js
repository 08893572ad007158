// The multiview feature's door: the state hooks, the layer and the title bar's picker.
export { useMultiview, useMultiviewPersistence, writeSavedLayoutState } from './useMultiview.js';
export { default as MultiviewLayer } from './MultiviewLayer.jsx';
export { default as LayoutPicker } from './LayoutPicker.jsx';
export { default as HlsViewerCell } from './HlsViewerCell.jsx';
export { default as CanvasViewerCell } from './CanvasViewerCell.jsx';
export { default as SlotPositioner } from './SlotPositioner.jsx';
export { LAYOUTS, visibleSlotIds, placeholderId } from './layouts.js';
export { sourceNameOf } from './sourceName.js';
