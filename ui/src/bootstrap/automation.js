// Only a view driven by the end-to-end tests (the shell marks it) gets this
// hook: the tests reach the page's source clients and library access through
// it, so they run in the real page against the real shell services.
export function installAutomationHooks() {
  if (!window.__KEMRA_AUTOMATION__) return;
  window.__kemraAutomation = {
    sources: () => import('../sources/index.js'),
    library: () => import('../library/access/index.js'),
  };
}
