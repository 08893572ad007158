import { useEffect, useRef } from 'react';
import { ASPECT_PRESETS } from '../platform/aspect.js';
import { invoke } from '../shell/core.js';

const quietly = (work) => Promise.resolve().then(work).catch(() => undefined);

// The video as it fills the main window: no zoom, centred; the picture shape follows.
const FULL_WINDOW_PROPERTIES = [['video-zoom', 0], ['video-align-x', 0], ['video-align-y', 0]];

/**
 * The picture shape the player shows: the one chosen in the controls over the
 * video (also in the sports view's preview), the picture-in-picture one in the
 * small window, "fit" under any other view.
 */
export function effectiveAspect({ activeView, pipMode, chosen = 'fit', pipChosen = 'fit' }) {
  const mode = pipMode ? pipChosen : activeView === 'none' || activeView === 'sports' ? chosen : 'fit';
  return Object.hasOwn(ASPECT_PRESETS, mode) ? mode : 'fit';
}

const applyShape = (mode) => {
  for (const [name, value] of Object.entries(ASPECT_PRESETS[mode] ?? ASPECT_PRESETS.fit)) {
    quietly(() => window.mpv.setProperty(name, value));
  }
};

/**
 * In view "none" without a preview rectangle, the video fills the window
 * again, on every entry and whenever the window gains focus, unless a
 * multiview layout (other than the floating viewer over the full player)
 * places it. The picture shape `aspect` applies wherever the video shows.
 */
export function useVideoArea({ activeView, previewRect, aspect = 'fit', layout = 'main' }) {
  const applies = activeView === 'none' && !previewRect && (layout === 'main' || layout === 'pip');

  useEffect(() => {
    if (!applies) return undefined;
    const fill = () => {
      for (const [name, value] of FULL_WINDOW_PROPERTIES) quietly(() => window.mpv.setProperty(name, value));
      applyShape(aspect);
      quietly(() => invoke('mpv_set_geometry', { x: 0, y: 0, width: 0, height: 0 }));
    };
    fill();
    window.addEventListener('focus', fill);
    return () => window.removeEventListener('focus', fill);
  }, [applies, aspect]);

  // Under a view (a preview included) the picture keeps its own shape.
  useEffect(() => {
    if (!applies) applyShape(aspect);
  }, [applies, aspect]);
}

/**
 * Picture-in-picture: entering remembers whether the category strip was open
 * and goes to the video; leaving returns to the guide with the strip as it was.
 */
export function usePipTransitions({ pipMode, categoriesOpen, changeView, setCategoriesOpen }) {
  const remembered = useRef(false);
  const previous = useRef(pipMode);
  const latest = useRef({});
  latest.current = { categoriesOpen, changeView, setCategoriesOpen };

  useEffect(() => {
    if (previous.current === pipMode) return;
    previous.current = pipMode;
    const current = latest.current;
    if (pipMode) {
      remembered.current = current.categoriesOpen;
      current.changeView('none');
      current.setCategoriesOpen(false);
    } else {
      current.changeView('guide');
      current.setCategoriesOpen(remembered.current);
    }
  }, [pipMode]);
}
