import { useEffect, useRef } from 'react';
import { invoke } from '../shell/core.js';
import { Bridge } from '../platform/player.js';
import { getCurrentWindow } from '../shell/window.js';
import { GeometrySync } from './geometry.js';

const sendGeometry = (rect) => invoke('mpv_set_geometry', rect);

/**
 * Keeps the player's video under the preview's video area while the guide is
 * visible; when it hides, the video fills the window again ("main" layout).
 */
export function useGuideGeometry({ videoRef, visible, layout = 'main', onPreviewRect, restartKey }) {
  const shown = useRef({ visible, layout });
  shown.current = { visible, layout };
  // Leaving the page hides the guide as well.
  useEffect(() => () => {
    if (shown.current.visible && shown.current.layout === 'main') {
      sendGeometry({ x: 0, y: 0, width: 0, height: 0 }).catch(() => {});
    }
  }, []);
  useEffect(() => {
    if (!visible) {
      onPreviewRect?.(null);
      if (layout === 'main') sendGeometry({ x: 0, y: 0, width: 0, height: 0 }).catch(() => {});
      return undefined;
    }
    Bridge.setProperties({ 'video-zoom': 0, 'video-align-x': 0, 'video-align-y': 0, keepaspect: true }).catch(() => {});
    const sync = new GeometrySync({
      getElement: () => videoRef.current,
      send: sendGeometry,
      report: (rect) => onPreviewRect?.(rect),
    });
    const element = videoRef.current;
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(() => sync.schedule());
    if (observer && element) {
      observer.observe(element);
      const grand = element.parentElement?.parentElement;
      if (grand) observer.observe(grand);
    }
    const onResize = () => sync.schedule();
    window.addEventListener('resize', onResize);
    const releases = [];
    const shellWindow = getCurrentWindow();
    const subscribe = (promise) => promise.then((release) => {
      if (sync.stopped) release();
      else releases.push(release);
    }).catch(() => {});
    subscribe(shellWindow.onMoved(() => sync.windowMoved()));
    subscribe(shellWindow.onFocusChanged((focused) => sync.focusChanged(focused)));
    sync.settle();
    return () => {
      sync.stop();
      observer?.disconnect();
      window.removeEventListener('resize', onResize);
      for (const release of releases) Promise.resolve().then(release).catch(() => {});
    };
  }, [visible, layout, restartKey]); // eslint-disable-line react-hooks/exhaustive-deps
}
