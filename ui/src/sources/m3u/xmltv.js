// Pattern readers for small XMLTV texts held in memory (the guide importer
// streams large files natively). No nested markup inside the text elements.

const ENTITY = /&(amp|lt|gt|quot|apos|#[0-9]+);/g;
const NAMED = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'" };

function decodeEntities(text) {
  return text.replace(ENTITY, (whole, name) => {
    if (name[0] !== '#') return NAMED[name];
    const code = Number(name.slice(1));
    return code <= 0x10ffff ? String.fromCodePoint(code) : whole;
  });
}

function attribute(attributes, name) {
  const match = new RegExp(`(?:^|\\s)${name}\\s*=\\s*"([^"]*)"`, 'i').exec(attributes);
  return match ? match[1] : null;
}

function elementText(block, name) {
  const match = new RegExp(`<${name}\\b[^>]*>([^<]*)</${name}\\s*>`, 'i').exec(block);
  return match ? decodeEntities(match[1]).trim() : '';
}

const XMLTV_TIME = /^(\d{4})(\d{2})(\d{2})(\d{2})(\d{2})(\d{2})(?:\s*([+-])(\d{2})(\d{2}))?$/;

/** An XMLTV time ("20240105193000 +0100") as a Date; null when invalid. */
export function parseXmltvTime(text) {
  const match = XMLTV_TIME.exec(String(text).trim());
  if (!match) return null;
  const [year, month, day, hour, minute, second] = match.slice(1, 7).map(Number);
  if (month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59) return null;
  const utc = Date.UTC(year, month - 1, day, hour, minute, second);
  if (new Date(utc).getUTCDate() !== day) return null;
  const offsetMinutes = match[7] ? (match[7] === '-' ? -1 : 1) * (Number(match[8]) * 60 + Number(match[9])) : 0;
  return new Date(utc - offsetMinutes * 60_000);
}

/** Programmes {channel_id, title, subtitle, description, start, stop} with valid times and a title. */
export function parseXmltv(text) {
  const programmes = [];
  for (const [, attributes, block] of String(text ?? '').matchAll(/<programme\b([^>]*)>([\s\S]*?)<\/programme\s*>/gi)) {
    const channel = attribute(attributes, 'channel');
    const start = parseXmltvTime(attribute(attributes, 'start') ?? '');
    const stop = parseXmltvTime(attribute(attributes, 'stop') ?? '');
    const title = elementText(block, 'title');
    if (channel === null || !start || !stop || title === '') continue;
    programmes.push({
      channel_id: decodeEntities(channel),
      title,
      subtitle: elementText(block, 'sub-title'),
      description: elementText(block, 'desc'),
      start,
      stop,
    });
  }
  return programmes;
}

/** Channels {id, displayName}; blocks without a display name are skipped. */
export function extractXmltvChannels(text) {
  const channels = [];
  for (const [, attributes, block] of String(text ?? '').matchAll(/<channel\b([^>]*)>([\s\S]*?)<\/channel\s*>/gi)) {
    const id = attribute(attributes, 'id');
    const displayName = elementText(block, 'display-name');
    if (id === null || displayName === '') continue;
    channels.push({ id: decodeEntities(id), displayName });
  }
  return channels;
}
