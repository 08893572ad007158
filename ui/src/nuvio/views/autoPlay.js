// Which stream the Nuvio detail view plays by itself once the streams are in.

const SCRIPT_MARK = '⚙';

/** A provider script's stream: its addon name begins with the gear. */
export const isScriptStream = (stream) => String(stream?.addonName ?? '').trimStart().startsWith(SCRIPT_MARK);
const scraperName = (stream) => String(stream?.addonName ?? '').trimStart().replace(/^⚙\s*/, '').trim();

/** The streams auto-play may take under the scope and the allowed addon and script names. */
export function autoPlayCandidates(streams, settings = {}) {
  const scope = settings.nuvioAutoPlaySourceScope ?? 'all';
  const addonsAllowed = Array.isArray(settings.nuvioAutoPlayAllowedAddons) ? settings.nuvioAutoPlayAllowedAddons : [];
  const pluginsAllowed = Array.isArray(settings.nuvioAutoPlayAllowedPlugins) ? settings.nuvioAutoPlayAllowedPlugins : [];
  return (Array.isArray(streams) ? streams : []).filter((stream) => {
    const script = isScriptStream(stream);
    if (script && scope === 'installed-addons') return false;
    if (!script && scope === 'enabled-plugins') return false;
    if (!script && addonsAllowed.length > 0 && !addonsAllowed.includes(stream.addonName)) return false;
    if (script && pluginsAllowed.length > 0 && !pluginsAllowed.includes(scraperName(stream))) return false;
    return true;
  });
}

const NEGATIVE_GROUP = /\(\?![^()]*\(([^()]*)\)[^()]*\)/g;
const escape = (word) => word.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

/**
 * The pattern and the exclusion of its negative look-ahead word lists, each
 * ignoring case; null for an empty or invalid pattern.
 */
export function compileAutoPlayPattern(source) {
  const text = String(source ?? '').trim();
  if (!text) return null;
  let pattern;
  try {
    pattern = new RegExp(text, 'i');
  } catch {
    return null;
  }
  const words = [...text.matchAll(NEGATIVE_GROUP)].flatMap((match) => match[1].split('|')).map((word) => word.trim()).filter(Boolean);
  const exclusion = words.length ? new RegExp(`\\b(?:${words.map(escape).join('|')})\\b`, 'i') : null;
  return { pattern, exclusion };
}

const streamText = (stream) => [stream.addonName, stream.name, stream.title, stream.description, stream.url]
  .filter((part) => part != null && part !== '').join(' ');

/** The stream auto-play takes, or null (manual mode, nothing qualifying, a bad pattern). */
export function pickNuvioAutoPlay(streams, settings = {}) {
  const mode = settings.nuvioAutoPlayMode ?? 'manual';
  if (mode === 'manual') return null;
  const candidates = autoPlayCandidates(streams, settings);
  if (mode === 'first-stream') return candidates[0] ?? null;
  if (mode !== 'regex-match') return null;
  const compiled = compileAutoPlayPattern(settings.nuvioAutoPlayRegex);
  if (!compiled) return null;
  return candidates.find((stream) => {
    const text = streamText(stream);
    return compiled.pattern.test(text) && !(compiled.exclusion && compiled.exclusion.test(text));
  }) ?? null;
}
