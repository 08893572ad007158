// The source-settings feature's door: the pieces other features reuse.
export { default as SortableRow, useRowSensors } from './managers/SortableRow.jsx';
export { default as CategoryManager } from './managers/CategoryManager.jsx';
