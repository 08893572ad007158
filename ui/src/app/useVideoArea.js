import { useEffect, useRef } from 'react';
import { invoke } from '../shell/core.js';

const quietly = (work) => Promise.resolve().then(work).catch(() => undefined);

// The video as it fills the main window: no zoom, centred, the stream's own aspect.
const FULL_WINDOW_PROPERTIES = [
  ['video-zoom', 0], ['video-align-x', 0], ['video-align-y', 0], ['video-aspect-override', -1], ['keepaspect', true],
];

/**
 * In view "none" without a preview rectangle, the video fills the window
 * again (or the multiview layout is placed again), on every entry and
 * whenever the window gains focus.
 */
export function useVideoArea({ activeView, layout, previewRect, syncMpvGeometry }) {
  const sync = useRef(syncMpvGeometry);
  sync.current = syncMpvGeometry;
  const applies = activeView === 'none' && !previewRect;

  useEffect(() => {
    if (!applies) return undefined;
    const fill = () => {
      if (layout !== 'main') {
        quietly(() => sync.current?.());
        return;
      }
      for (const [name, value] of FULL_WINDOW_PROPERTIES) quietly(() => window.mpv.setProperty(name, value));
      quietly(() => invoke('mpv_set_geometry', { x: 0, y: 0, width: 0, height: 0 }));
    };
    fill();
    window.addEventListener('focus', fill);
    return () => window.removeEventListener('focus', fill);
  }, [applies, layout]);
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
