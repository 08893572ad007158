import { useEffect, useRef } from 'react';
import { invoke } from '../../../shell/core.js';
import { getCurrentWindow } from '../../../shell/window.js';
import { GeometrySync } from '../../../guide/index.js';

const SETTLE_MS = 500;
const ZERO = Object.freeze({ x: 0, y: 0, width: 0, height: 0 });

export const sendGeometry = (rect) => invoke('mpv_set_geometry', rect);

/**
 * A sender with one command in flight: a rectangle asked for meanwhile is
 * kept (the newest one) and sent when the command ends, failed or not.
 */
export function oneInFlight(send) {
  let busy = false;
  let waiting = null;
  const run = async (rect) => {
    busy = true;
    try {
      await send(rect);
    } catch {
      // the next trigger sends again
    } finally {
      busy = false;
      if (waiting) {
        const next = waiting;
        waiting = null;
        run(next);
      }
    }
  };
  return (rect) => {
    if (busy) {
      waiting = rect;
      return Promise.resolve();
    }
    return run(rect);
  };
}

const cssRect = (element) => {
  const rect = element?.getBoundingClientRect();
  return rect && rect.width > 0 && rect.height > 0
    ? { left: rect.left, top: rect.top, width: rect.width, height: rect.height } : null;
};

/**
 * Keeps the native video under the hub's preview pane while the hub shows:
 * the pane's rectangle goes to `onPreviewRect`, the target (the pane, or the
 * multiview frame's main cell) to the player in physical pixels. With the
 * preview off or no pane the video takes the whole window again.
 */
export function usePreviewGeometry({
  paneRef, mainCellRef, visible, previewOn, ready, layout = 'main', onPreviewRect,
  send = sendGeometry, windowEvents = getCurrentWindow,
}) {
  const report = useRef(onPreviewRect);
  report.current = onPreviewRect;
  const shown = useRef({ visible, layout });
  shown.current = { visible, layout };

  useEffect(() => () => {
    if (shown.current.visible && shown.current.layout === 'main') send(ZERO)?.catch?.(() => {});
  }, []); // eslint-disable-line react-hooks/exhaustive-deps

  useEffect(() => {
    if (!visible) {
      report.current?.(null);
      if (layout === 'main') Promise.resolve().then(() => send(ZERO)).catch(() => {});
      return undefined;
    }
    if (!previewOn || !paneRef.current) {
      report.current?.(null);
      Promise.resolve().then(() => send(ZERO)).catch(() => {});
      return undefined;
    }
    if (!ready) {
      report.current?.(null);
      return undefined;
    }
    const target = () => {
      const cell = mainCellRef?.current;
      if (layout !== 'main' && layout !== 'pip' && cell && cell.getBoundingClientRect().width > 0) return cell;
      return paneRef.current;
    };
    const sync = new GeometrySync({
      getElement: () => (cssRect(paneRef.current) ? target() : null),
      send: oneInFlight(send),
      report: () => report.current?.(cssRect(paneRef.current)),
    });
    const pane = paneRef.current;
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(() => sync.schedule());
    observer?.observe(pane);
    const onResize = () => sync.schedule();
    window.addEventListener('resize', onResize);
    const releases = [];
    const shellWindow = windowEvents();
    const subscribe = (promise) => Promise.resolve(promise).then((release) => {
      if (sync.stopped) release?.();
      else releases.push(release);
    }).catch(() => {});
    subscribe(shellWindow.onMoved(() => sync.windowMoved()));
    subscribe(shellWindow.onFocusChanged((focused) => sync.focusChanged(focused)));
    // The layout settles during the first half second: measure every frame meanwhile.
    const started = sync.now();
    let frame = null;
    const step = () => {
      sync.measure();
      frame = sync.now() - started < SETTLE_MS ? sync.requestFrame(step) : null;
    };
    frame = sync.requestFrame(step);
    return () => {
      if (frame !== null) sync.cancelFrame(frame);
      sync.stop();
      observer?.disconnect();
      window.removeEventListener('resize', onResize);
      for (const release of releases) Promise.resolve().then(release).catch(() => {});
    };
  }, [visible, previewOn, ready, layout]); // eslint-disable-line react-hooks/exhaustive-deps
}
