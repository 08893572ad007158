// Writing M3U playlists. A value never carries a line break (a provider's
// name could otherwise add entries of its own) and never a double quotation
// mark (it would end the attribute early).

/** A text safe inside one M3U line: CR and LF dropped. */
export const m3uLineText = (value) => String(value ?? '').replace(/[\r\n]+/g, '');

/** A text safe as an attribute value: one line, `"` written as `'`. */
export const m3uAttributeValue = (value) => m3uLineText(value).replace(/"/g, "'");

// With `keepEmpty`, an empty value is still written (name=""); absent ones never are.
const attributeText = (attributes, keepEmpty = false) => attributes
  .filter(([, value]) => value !== undefined && value !== null && (keepEmpty || value !== ''))
  .map(([name, value]) => ` ${name}="${m3uAttributeValue(value)}"`)
  .join('');

/** "#EXTM3U" with the present attributes of [name, value] pairs. */
export const m3uHeader = (attributes = []) => `#EXTM3U${attributeText(attributes)}`;

/**
 * The lines of one entry: "#EXTINF:-1" with the present attributes and the
 * title, an optional user-agent option line, then the address. `keepEmpty`
 * writes attributes whose value is the empty text too.
 */
export function m3uEntry({ attributes = [], title = '', userAgent = null, url = '', keepEmpty = false }) {
  const lines = [`#EXTINF:-1${attributeText(attributes, keepEmpty)},${m3uLineText(title)}`];
  if (userAgent) lines.push(`#EXTVLCOPT:http-user-agent=${m3uLineText(userAgent)}`);
  lines.push(m3uLineText(url));
  return lines;
}
