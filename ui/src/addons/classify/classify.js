// Which installed addon a stored reference means. Layouts and collections keep
// addon ids that go stale when an addon is reinstalled under another id or
// address, so besides equal ids two families are recognised by their words:
// aggregators ("aio", "genres") and metadata addons ("cinemeta", "linvo").

const AGGREGATOR_WORDS = ['aio', 'genres'];
const METADATA_WORDS = ['cinemeta', 'linvo'];

const lower = (value) => (value === undefined || value === null ? '' : String(value).toLowerCase());
const hasWord = (value, words) => words.some((word) => lower(value).includes(word));
const addonId = (addon) => lower(addon?.manifest?.id ?? addon?.id);
const exactId = (addon) => String(addon?.manifest?.id ?? addon?.id ?? '');

export function isAggregatorAddon(addon) {
  const m = addon?.manifest;
  return [addonId(addon), addon?.baseUrl, m?.name, m?.description].some((value) => hasWord(value, AGGREGATOR_WORDS));
}

export function isMetadataAddon(addon) {
  return [addonId(addon), addon?.baseUrl, addon?.manifest?.name].some((value) => hasWord(value, METADATA_WORDS));
}

/** Whether a stored addon reference means this addon. */
export function addonMatchesReference(reference, addon) {
  const ref = lower(reference);
  if (ref === '') return false;
  if (ref === addonId(addon)) return true;
  if (hasWord(ref, AGGREGATOR_WORDS) && isAggregatorAddon(addon)) return true;
  return hasWord(ref, METADATA_WORDS) && isMetadataAddon(addon);
}

const seriesType = (type) => (type === 'tv' ? 'series' : type);

function hasCatalog(addon, type, catalogId) {
  const catalogs = Array.isArray(addon?.manifest?.catalogs) ? addon.manifest.catalogs : [];
  return catalogs.some((catalog) => {
    const typeFits = catalog?.type === type || (type === 'series' && catalog?.type === 'tv');
    const id = String(catalog?.id ?? '');
    return typeFits && (id === catalogId || id.split(',')[0] === catalogId);
  });
}

/** The installed addon that serves a stored catalog source {addonId, type, catalogId}, or null. */
export function findSourceAddon(source, addons) {
  const list = Array.isArray(addons) ? addons : [];
  const type = source?.type === 'tv' ? 'series' : source?.type || 'movie';
  const catalogId = String(source?.catalogId || 'top');
  const serving = list.filter((addon) => hasCatalog(addon, type, catalogId));
  const reference = source?.addonId;
  if (reference) {
    const exact = serving.find((addon) => exactId(addon) === String(reference));
    if (exact) return exact;
    const similar = serving.find((addon) => addonMatchesReference(reference, addon));
    if (similar) return similar;
  }
  return serving[0] ?? null;
}

// "addon:type:catalog" with ":" allowed inside the addon part; null with fewer than three parts.
function splitKey(key) {
  const parts = String(key ?? '').split(':');
  if (parts.length < 3) return null;
  return { addon: parts.slice(0, -2).join(':'), type: parts.at(-2), catalogId: parts.at(-1) };
}

// Addon parts, ids and addresses fit when one holds the other; an empty part names nothing.
function containsEither(a, b) {
  const [x, y] = [lower(a), lower(b)];
  return x !== '' && y !== '' && (x.includes(y) || y.includes(x));
}

// Whether a stored addon part means the installed addon of that manifest id.
function familyMatches(storedAddon, installedId, addons) {
  const installed = (Array.isArray(addons) ? addons : []).find((addon) => exactId(addon) === installedId);
  if (!installed) return false;
  if (isMetadataAddon(installed) && hasWord(storedAddon, METADATA_WORDS)) return true;
  return isAggregatorAddon(installed) && hasWord(storedAddon, AGGREGATOR_WORDS);
}

/** Whether a stored layout key names the same catalog as an available catalog key. */
export function layoutKeyMatchesCatalogKey(storedKey, availableKey, addons) {
  const stored = splitKey(storedKey);
  const available = splitKey(availableKey);
  if (!stored || !available) return false;
  const addonFits = containsEither(stored.addon, available.addon) || familyMatches(stored.addon, available.addon, addons);
  return addonFits && seriesType(stored.type) === seriesType(available.type) && stored.catalogId === available.catalogId;
}

/** Whether a stored layout key names this catalog of this addon. */
export function layoutKeyMatchesCatalog(storedKey, { addon, catalog } = {}) {
  const stored = splitKey(storedKey);
  if (!stored || !addon || !catalog) return false;
  const id = exactId(addon);
  const base = addon.baseUrl;
  const addonFits = containsEither(stored.addon, id)
    || containsEither(stored.addon, base)
    || familyMatches(stored.addon, id, [addon]);
  return addonFits && seriesType(stored.type) === seriesType(catalog.type)
    && lower(stored.catalogId) === lower(catalog.id);
}
