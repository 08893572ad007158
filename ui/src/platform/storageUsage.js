/** Local storage use per key, largest first, counting two bytes per character of key and value. */
export function measureLocalStorage(storage = globalThis.localStorage) {
  const entries = [];
  try {
    for (let index = 0; index < storage.length; index += 1) {
      const key = storage.key(index);
      const value = storage.getItem(key) ?? '';
      entries.push({ key, bytes: (key.length + value.length) * 2 });
    }
  } catch {
    // what could be read is shown
  }
  entries.sort((a, b) => b.bytes - a.bytes);
  return { total: entries.reduce((sum, entry) => sum + entry.bytes, 0), entries };
}

export function formatBytes(bytes) {
  if (bytes >= 1_048_576) return `${(bytes / 1_048_576).toFixed(2)} MB`;
  if (bytes >= 1024) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${bytes} B`;
}
