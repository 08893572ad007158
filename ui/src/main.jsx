// The page's entry stays tiny so that the splash in index.html reaches the
// screen before the page's modules are parsed and run: they load after the
// first frame. A hidden window (started to the tray) gets no frames, so it
// starts at once, and a frame that never comes cannot hold the start back.
const FRAME_WAIT_LIMIT_MS = 1000;

let started = false;
function start() {
  if (started) return;
  started = true;
  import('./bootstrap/pageMain.jsx');
}

if (document.visibilityState === 'hidden') {
  start();
} else {
  requestAnimationFrame(() => setTimeout(start, 0));
  setTimeout(start, FRAME_WAIT_LIMIT_MS);
}
