// Reads a pasted list of Stalker portals: URL lines, MAC lines under them and
// optional name lines ("# name" or "// name").

const MAC_FORMS = [
  /^[0-9a-f]{2}([:.-][0-9a-f]{2}){5}$/i,
  /^[0-9a-f]{4}\.[0-9a-f]{4}\.[0-9a-f]{4}$/i,
  /^[0-9a-f]{12}$/i,
];
const BARE_HOST = /^[a-z0-9-]+(\.[a-z0-9-]+)+(:\d+)?(\/\S*)?$/i;

const isMac = (line) => MAC_FORMS.some((form) => form.test(line));

export function normalizeMac(line) {
  return line.replace(/[^0-9a-f]/gi, '').toUpperCase().match(/../g).join(':');
}

function isUrlLine(line) {
  if (/^https?:\/\//i.test(line)) return true;
  return !/\s/.test(line) && line.includes('.') && BARE_HOST.test(line) && !isMac(line);
}

export function hostOf(url) {
  try {
    return new URL(url).hostname;
  } catch {
    return url;
  }
}

/** The portals of a pasted text: {id, name, url, mac, backupMacs} each. */
export function parseBulkStalker(text, newId = () => globalThis.crypto.randomUUID()) {
  const entries = [];
  let current = null;
  let pendingName = null;
  const emit = () => {
    if (current?.url && current.macs.length > 0) {
      const [mac, ...backupMacs] = current.macs;
      entries.push({ id: newId(), name: current.name || hostOf(current.url), url: current.url, mac, backupMacs });
    }
    current = null;
  };

  const lines = String(text ?? '').split(/\r?\n/).map((line) => line.trim()).filter(Boolean);
  for (const line of lines) {
    if (line.startsWith('#') || line.startsWith('//')) {
      const name = line.replace(/^[#/\s]+/, '').trim();
      if (current && current.macs.length > 0) {
        emit();
        pendingName = name;
      } else if (current && (current.name === '' || current.name === hostOf(current.url))) {
        current.name = name;
      } else {
        pendingName = name;
      }
    } else if (isMac(line)) {
      if (current?.url) current.macs.push(normalizeMac(line));
    } else if (isUrlLine(line)) {
      emit();
      const url = /^https?:\/\//i.test(line) ? line : `http://${line}`;
      current = { url, name: pendingName || hostOf(url), macs: [] };
      pendingName = null;
    }
  }
  emit();
  return entries;
}
