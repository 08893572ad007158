// Picture shapes offered by the player: each is a set of player properties.
export const ASPECT_PRESETS = {
  fit: { 'video-aspect-override': -1, panscan: 0, keepaspect: true },
  fill: { 'video-aspect-override': -1, panscan: 1, keepaspect: true },
  stretch: { 'video-aspect-override': -1, panscan: 0, keepaspect: false },
  '4:3': { 'video-aspect-override': '4:3', panscan: 0, keepaspect: true },
  '16:9': { 'video-aspect-override': '16:9', panscan: 0, keepaspect: true },
};

export function getAspectRatioLabel(mode) {
  if (mode === '4:3' || mode === '16:9') return mode;
  const text = String(mode ?? '');
  return text.charAt(0).toUpperCase() + text.slice(1);
}
