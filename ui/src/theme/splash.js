// The start-up splash stays over the page until the first design's sheets
// have loaded, so the first screen the user sees is already themed. It lives
// in #root, which the first render empties: it is moved out beforehand.
export const SPLASH_LIMIT_MS = 1000;

export function holdSplash(ready, { doc = document, view = window, limitMs = SPLASH_LIMIT_MS } = {}) {
  const splash = doc.getElementById('boot-splash');
  if (!splash) return;
  doc.body.appendChild(splash);
  let done = false;
  const release = () => {
    if (done) return;
    done = true;
    view.clearTimeout(timer);
    splash.remove();
  };
  const timer = view.setTimeout(release, limitMs);
  Promise.resolve(ready).then(release, release);
}
