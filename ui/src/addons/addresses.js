// The address forms of the addon protocol. An addon is known by its transport
// address: the manifest's URL or the folder it sits in, and either may carry a
// query (configured addons keep their settings there). Everything here is pure.

const MANIFEST_SUFFIX = /\/manifest\.json$/i;
const WEB_ADDRESS = /^https?:\/\/[^/?#\s]/i;

/** {base, query}: the query keeps its "?" ("" without one); the base loses "/manifest.json" and trailing slashes. */
export function splitTransportUrl(url) {
  const text = String(url ?? '').trim();
  const at = text.indexOf('?');
  const path = at < 0 ? text : text.slice(0, at);
  const query = at < 0 ? '' : text.slice(at);
  return { base: path.replace(MANIFEST_SUFFIX, '').replace(/\/+$/, ''), query };
}

/** The addon's base address followed by its query; from a manifest or a base address alike. */
export function addonBaseUrl(url) {
  const { base, query } = splitTransportUrl(url);
  return base + query;
}

/** The addon's manifest address, its query after "/manifest.json". */
export function addonManifestUrl(url) {
  const { base, query } = splitTransportUrl(url);
  return `${base}/manifest.json${query}`;
}

/** URI-component encoding that also writes ! ' ( ) * as "%" codes, as addon paths expect. */
export function encodePathSegment(text) {
  return encodeURIComponent(String(text ?? '')).replace(
    /[!'()*]/g,
    (character) => `%${character.charCodeAt(0).toString(16).toUpperCase()}`,
  );
}

/**
 * The "name=value&..." path part of extra arguments, in the order given
 * (an object or a list of [name, value] pairs); empty values are left out.
 */
export function extraArguments(extra) {
  if (!extra) return '';
  const pairs = Array.isArray(extra) ? extra : Object.entries(extra);
  return pairs
    .filter(([, value]) => value !== undefined && value !== null && String(value) !== '')
    .map(([name, value]) => `${name}=${encodeURIComponent(String(value))}`)
    .join('&');
}

/** base/resource/type/id[/extra].json followed by the addon's query. */
export function addonResourceUrl(baseUrl, resource, type, id, extra) {
  const { base, query } = splitTransportUrl(baseUrl);
  const args = extraArguments(extra);
  const tail = args ? `/${args}` : '';
  return `${base}/${resource}/${encodePathSegment(type)}/${encodePathSegment(id)}${tail}.json${query}`;
}

/** True when the manifest lists the resource, by name or as an object with that name. */
export function addonHasResource(addon, name) {
  const resources = addon?.manifest?.resources;
  if (!Array.isArray(resources)) return false;
  return resources.some((entry) => entry === name || (entry && typeof entry === 'object' && entry.name === name));
}

/** An http or https address with a host. */
export const isWebAddress = (url) => WEB_ADDRESS.test(String(url ?? '').trim());

/** The addon's settings page: base, "/configure", query; null unless the address is http(s). */
export function addonConfigureUrl(url) {
  if (!isWebAddress(url)) return null;
  const { base, query } = splitTransportUrl(url);
  return `${base}/configure${query}`;
}
