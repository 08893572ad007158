// The guide's door for the rest of the page.
export { PreviewOverlays } from './overlays.jsx';
