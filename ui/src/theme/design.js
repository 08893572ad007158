// The UI design switch: the design classes of the document element and the
// design sheets linked for it. The light overrides always come last.
import modernV2Url from './styles/ModernV2.css?url';
import modernV3Url from './styles/ModernV3.css?url';
import lightOverridesUrl from './styles/light-theme-overrides.css?url';

export const DESIGNS = ['v1', 'v2', 'v3'];

/** The design a stored `modernUiEnabled` means: false/"v1" v1, "v3" or missing v3, anything else v2. */
export function designOf(stored) {
  if (stored === undefined || stored === null || stored === 'v3') return 'v3';
  if (stored === false || stored === 'v1') return 'v1';
  return 'v2';
}

const SHEETS = [
  { name: 'ModernV2', href: modernV2Url, wanted: (d) => d === 'v2' || d === 'v3' },
  { name: 'ModernV3', href: modernV3Url, wanted: (d) => d === 'v3' },
];

function linkFor(doc, name, href) {
  const link = doc.createElement('link');
  link.rel = 'stylesheet';
  link.href = href;
  link.dataset.uiVersionCss = 'true';
  link.dataset.sheet = name;
  return link;
}

// One promise per link, settling when its sheet loaded or failed to.
const loading = new WeakMap();
function loaded(link) {
  if (!loading.has(link)) {
    loading.set(link, link.sheet ? Promise.resolve() : new Promise((resolve) => {
      link.addEventListener('load', () => resolve(), { once: true });
      link.addEventListener('error', () => resolve(), { once: true });
    }));
  }
  return loading.get(link);
}

/**
 * Switches the document to design "v1", "v2" or "v3". Answers a promise that
 * settles when the design's sheets have loaded (or failed to).
 */
export function applyUiVersion(design, doc = document) {
  const d = DESIGNS.includes(design) ? design : designOf(design);
  const root = doc.documentElement;
  root.classList.remove('modern-ui', 'modern-ui-v3');
  if (d === 'v2' || d === 'v3') root.classList.add('modern-ui');
  if (d === 'v3') root.classList.add('modern-ui-v3');
  root.setAttribute('data-ui-version', d);

  const present = (name) => doc.head.querySelector(`link[data-ui-version-css="true"][data-sheet="${name}"]`);
  let overrides = present('light-theme-overrides');
  if (!overrides) overrides = linkFor(doc, 'light-theme-overrides', lightOverridesUrl);
  const kept = [overrides];
  if (doc.head.lastElementChild !== overrides) doc.head.appendChild(overrides);
  // Later sheets override earlier ones: each goes just before the next kept one.
  let anchor = overrides;
  for (const { name, href, wanted } of [...SHEETS].reverse()) {
    let link = present(name);
    if (!wanted(d)) {
      link?.remove();
      continue;
    }
    if (!link) {
      link = linkFor(doc, name, href);
      doc.head.insertBefore(link, anchor);
    }
    kept.push(link);
    anchor = link;
  }
  return Promise.all(kept.map(loaded));
}
