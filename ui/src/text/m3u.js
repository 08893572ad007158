// Writing M3U playlists. A value never carries a line break (a provider's
// name could otherwise add entries of its own) and never a double quotation
// mark (it would end the attribute early).

/** A text safe inside one M3U line: CR and LF dropped. */
export function m3uLineText(value) {
  const text = value === null || value === undefined ? '' : String(value);
  // Most values hold no line break; looking first spares a replace per value of a long list.
  return text.includes('\n') || text.includes('\r') ? text.replace(/[\r\n]+/g, '') : text;
}

/** A text safe as an attribute value: one line, `"` written as `'`. */
export function m3uAttributeValue(value) {
  const text = m3uLineText(value);
  return text.includes('"') ? text.replace(/"/g, "'") : text;
}

// With `keepEmpty`, an empty value is still written (name=""); absent ones never are.
function attributeText(attributes, keepEmpty = false) {
  let out = '';
  for (let i = 0; i < attributes.length; i += 1) {
    const value = attributes[i][1];
    if (value === undefined || value === null || (!keepEmpty && value === '')) continue;
    out += ` ${attributes[i][0]}="${m3uAttributeValue(value)}"`;
  }
  return out;
}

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

/**
 * An entry writer for many entries of the same attributes (a whole playlist):
 * `write(values, title, url, push)` hands push the "#EXTINF:-1" line (the
 * values in the order of `names`) and the address line, without building an
 * attribute list per entry. `keepEmpty` as for m3uEntry.
 */
export function m3uEntryWriter(names, { keepEmpty = false } = {}) {
  const prefixes = names.map((name) => ` ${name}="`);
  return (values, title, url, push) => {
    let line = '#EXTINF:-1';
    for (let i = 0; i < prefixes.length; i += 1) {
      const value = values[i];
      if (value === undefined || value === null || (!keepEmpty && value === '')) continue;
      line += `${prefixes[i]}${m3uAttributeValue(value)}"`;
    }
    push(`${line},${m3uLineText(title)}`, m3uLineText(url));
  };
}
