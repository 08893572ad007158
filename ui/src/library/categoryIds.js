/** A channel's category ids as texts, from a JSON list, a single JSON value or a comma-separated text. */
export function channelCategoryIds(value) {
  if (Array.isArray(value)) return value.map(String);
  if (value === null || value === undefined || value === '') return [];
  if (typeof value !== 'string') return [String(value)];
  try {
    const parsed = JSON.parse(value);
    return Array.isArray(parsed) ? parsed.map(String) : [String(parsed)];
  } catch {
    return value.split(',').map((id) => id.trim()).filter(Boolean);
  }
}
