// The audio visualiser's door.
export { default as AudioVisualizer, PICKER_MODES } from './AudioVisualizer.jsx';
