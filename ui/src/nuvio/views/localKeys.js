// The page's own choices kept in local storage: the hero's sources and the
// continue-watching style. Storage failures read as nothing stored.

export const HERO_KEY = 'nuvio_hero_catalogs';
export const HERO_CHANGED_EVENT = 'nuvioHeroCatalogsChanged';
export const CW_STYLE_KEY = 'nuvio_cw_style';
export const MAX_HERO_SOURCES = 2;
const STYLES = new Set(['card', 'wide', 'poster']);

function read(key) {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

function write(key, value) {
  try {
    window.localStorage.setItem(key, value);
  } catch {
    // A full or refused storage keeps the old choice.
  }
}

export const readCwStyle = () => (STYLES.has(read(CW_STYLE_KEY)) ? read(CW_STYLE_KEY) : 'card');
export const writeCwStyle = (style) => write(CW_STYLE_KEY, style);

/** The chosen hero sources; plain texts read as catalog keys without an address. */
export function readHeroSources() {
  let list;
  try {
    list = JSON.parse(read(HERO_KEY) ?? '[]');
  } catch {
    return [];
  }
  if (!Array.isArray(list)) return [];
  return list.map((entry) => (typeof entry === 'string' ? { key: entry, baseUrl: '' } : entry))
    .filter((entry) => entry && typeof entry.key === 'string').slice(0, MAX_HERO_SOURCES);
}

export function writeHeroSources(list) {
  write(HERO_KEY, JSON.stringify(list.slice(0, MAX_HERO_SOURCES)));
  window.dispatchEvent(new Event(HERO_CHANGED_EVENT));
}
