// The script's diagnostics: a ring of recent entries whose tail travels in the play payload.

export const DIAG_LIMIT = 400;
export const DIAG_TAIL_ENTRIES = 14;
export const DIAG_TAIL_BUDGET = 2500;
export const DIAG_DATA_CHARS = 300;

export function createDiagnostics({ now = () => Date.now(), log = () => {} } = {}) {
  const entries = [];
  function diag(kind, data) {
    try {
      log('[Kemra Jellyfin bridge]', kind, data === undefined ? '' : data);
    } catch {
      // The console line is only a courtesy.
    }
    entries.push({ kind, at: now(), data: data === undefined ? null : data });
    if (entries.length > DIAG_LIMIT) entries.splice(0, entries.length - DIAG_LIMIT);
  }
  return { diag, entries, tail: () => diagTail(entries) };
}

function dataText(data) {
  if (data === null || data === undefined) return '';
  if (typeof data === 'string') return data;
  try {
    return JSON.stringify(data) ?? String(data);
  } catch {
    return String(data);
  }
}

/** The last 14 entries, data cut to 300 characters, within 2,500 characters of JSON in all. */
export function diagTail(entries) {
  let budget = DIAG_TAIL_BUDGET;
  const tail = [];
  for (const entry of entries.slice(-DIAG_TAIL_ENTRIES)) {
    const copy = { kind: entry.kind, at: entry.at };
    const text = dataText(entry.data).slice(0, DIAG_DATA_CHARS);
    if (text) copy.data = text;
    const size = JSON.stringify(copy).length;
    if (size > budget) continue;
    budget -= size;
    tail.push(copy);
  }
  return tail;
}
