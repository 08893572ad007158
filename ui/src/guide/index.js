// The guide's door for the rest of the page.
export { default as GuideRoute } from './GuideRoute.jsx';
export { PreviewOverlays } from './overlays.jsx';
