// Saved custom themes: reading an import, and giving an import an id no
// saved theme has (deleting goes by id).

/** { config } for a text that holds a theme configuration, else { error, message? }. */
export function parseThemeImport(text) {
  let value;
  try {
    value = JSON.parse(text);
  } catch (error) {
    return { error: 'parse', message: String(error?.message ?? error) };
  }
  return checkThemeConfig(value);
}

export function checkThemeConfig(value) {
  if (value === null || typeof value !== 'object') return { error: 'invalid' };
  if (Array.isArray(value) || !Object.hasOwn(value, 'backgroundType')) return { error: 'missingBackgroundType' };
  return { config: value };
}

/** A saved entry for an imported configuration: its id when still free, else a new "custom-<ms>" one. */
export function importedEntry(config, saved, now, fallbackName) {
  const taken = new Set((Array.isArray(saved) ? saved : []).map((entry) => entry?.id));
  let id = typeof config.id === 'string' && config.id && !taken.has(config.id) ? config.id : `custom-${now}`;
  for (let n = now + 1; taken.has(id); n += 1) id = `custom-${n}`;
  const themeName = typeof config.themeName === 'string' && config.themeName.trim() ? config.themeName : fallbackName;
  return { ...config, id, themeName };
}

/** The configuration part of a saved entry. */
export function configOf(entry) {
  const { id: _id, themeName: _name, ...config } = entry ?? {};
  return config;
}
