// The sports caches kept in local storage: unreadable entries count as
// missing, failed writes are ignored.

export function readStored(key) {
  try {
    const text = globalThis.localStorage?.getItem(key);
    return text ? JSON.parse(text) : null;
  } catch {
    return null;
  }
}

export function writeStored(key, value) {
  try {
    globalThis.localStorage?.setItem(key, JSON.stringify(value));
  } catch {
    // The data is still handed back; only the copy is lost.
  }
}

export function removeStored(key) {
  try {
    globalThis.localStorage?.removeItem(key);
  } catch {
    // Nothing to do.
  }
}

export function removeStoredWhere(test) {
  try {
    const storage = globalThis.localStorage;
    if (!storage) return;
    const keys = [];
    for (let i = 0; i < storage.length; i += 1) keys.push(storage.key(i));
    for (const key of keys) {
      if (key !== null && test(key)) storage.removeItem(key);
    }
  } catch {
    // Nothing to do.
  }
}
