// The source-settings feature's door: the pieces other features reuse.
export { default as SortableRow, useRowSensors } from './managers/SortableRow.jsx';
