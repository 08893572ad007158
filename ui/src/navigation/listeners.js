// The page-wide listeners of TV mode: pointer input leaves it, and the
// Jellyfin window's focus events. Installed once by the controller hook.
import { listen } from '../shell/event.js';
import { forgetFocus } from './focus.js';
import { onJellyfinBlur, onJellyfinFocusChild, onPointerDownForJellyfin } from './jellyfin.js';

/** Answers whether a mouse move really moved the pointer (a synthetic move in place does not). */
export function createPointerTracker() {
  let last = null;
  return (event) => {
    const position = { x: event.clientX, y: event.clientY };
    const moved = last ? position.x !== last.x || position.y !== last.y : Boolean(event.movementX || event.movementY);
    last = position;
    return moved;
  };
}

const leaveTvMode = () => {
  if (document.body.classList.contains('tv-nav-active')) forgetFocus();
};

/** Installs the listeners; answers their removal. */
export function installNavigationListeners() {
  const moved = createPointerTracker();
  const onMove = (event) => {
    if (moved(event)) leaveTvMode();
  };
  const dom = [
    [window, 'mousemove', onMove, { passive: true }],
    [window, 'mousedown', leaveTvMode, { passive: true }],
    [window, 'pointerdown', leaveTvMode, { passive: true }],
    [window, 'wheel', leaveTvMode, { passive: true }],
    [document, 'mousedown', onPointerDownForJellyfin, { capture: true }],
  ];
  for (const [target, name, handler, options] of dom) target.addEventListener(name, handler, options);
  let active = true;
  const releases = [];
  for (const [name, handler] of [['jellyfin:nav-focus-child', onJellyfinFocusChild], ['jellyfin:nav-blur', onJellyfinBlur]]) {
    listen(name, () => handler()).then((release) => {
      if (active) releases.push(release);
      else Promise.resolve(release()).catch(() => {});
    }, () => {});
  }
  return () => {
    active = false;
    for (const [target, name, handler, options] of dom) target.removeEventListener(name, handler, options);
    for (const release of releases) Promise.resolve(release()).catch(() => {});
  };
}
