// Provider-script repositories: a JSON manifest naming scrapers, each a script
// file beside the manifest or at a full address.

const isWebAddress = (text) => /^https?:\/\//i.test(text);

/** The folder script file names are resolved against: the manifest's, without its query. */
export function scriptBase(manifestUrl) {
  const bare = String(manifestUrl).split('#')[0].split('?')[0];
  if (bare.endsWith('/manifest.json')) return bare.slice(0, -'/manifest.json'.length);
  return bare.slice(0, bare.lastIndexOf('/'));
}

export function scriptAddress(base, filename) {
  const name = String(filename ?? '');
  if (isWebAddress(name)) return name;
  return `${base}/${name.replace(/^\/+/, '')}`;
}

export const scraperIdOf = (manifestUrl, id) => `${String(manifestUrl).toLowerCase()}:${id}`;

/** The name a repository shows before its manifest is in: its last path segment. */
export function placeholderName(manifestUrl) {
  const bare = String(manifestUrl).split('?')[0].replace(/\/+$/, '');
  const segment = bare.slice(bare.lastIndexOf('/') + 1);
  return segment && !segment.includes(':') ? segment : manifestUrl;
}

/**
 * Loads one repository. `fetchText(url)` answers the body text or throws an
 * Error with the text to show. `known` maps scraper ids to the scrapers held
 * now: a known one keeps the user's `enabled`.
 */
export async function loadProviderRepository(manifestUrl, known, { fetchText, now = Date.now }) {
  const text = await fetchText(manifestUrl);
  let manifest;
  try {
    manifest = JSON.parse(text);
  } catch {
    throw new Error('Failed to parse plugin manifest JSON');
  }
  if (!manifest || typeof manifest !== 'object' || !manifest.name || !manifest.version) {
    throw new Error('Invalid manifest: missing name or version');
  }
  const base = scriptBase(manifestUrl);
  const entries = Array.isArray(manifest.scrapers) ? manifest.scrapers : [];
  const loaded = await Promise.all(entries.map(async (entry) => {
    if (!entry || typeof entry !== 'object' || entry.id === undefined || entry.id === null) return null;
    let code;
    try {
      code = await fetchText(scriptAddress(base, entry.filename));
    } catch {
      return null;
    }
    const id = scraperIdOf(manifestUrl, entry.id);
    const manifestEnabled = entry.enabled !== false;
    const previous = known?.[id] ?? (known instanceof Map ? known.get(id) : undefined);
    const scraper = {
      id,
      repositoryUrl: manifestUrl,
      name: entry.name || String(entry.id),
      description: entry.description || '',
      version: entry.version || '1.0.0',
      filename: entry.filename,
      supportedTypes: Array.isArray(entry.supportedTypes) ? entry.supportedTypes : ['movie', 'tv'],
      enabled: previous ? previous.enabled !== false : manifestEnabled,
      manifestEnabled,
      logo: entry.logo ?? null,
      contentLanguage: Array.isArray(entry.contentLanguage) ? entry.contentLanguage : [],
      formats: entry.formats ?? entry.supportedFormats ?? null,
      code,
    };
    if (previous?.settings) scraper.settings = previous.settings;
    return scraper;
  }));
  const scrapers = loaded.filter(Boolean);
  return {
    repo: {
      manifestUrl,
      name: String(manifest.name),
      description: manifest.description ?? null,
      version: manifest.version ?? null,
      scraperCount: scrapers.length,
      lastUpdated: now(),
      isRefreshing: false,
      errorMessage: null,
    },
    scrapers,
  };
}
