import { useSettingsStore } from '../settings/store.js';

const blank = (value) => typeof value !== 'string' || value.trim() === '';

/**
 * The source a sync works with: its own user agent when it has one, else the
 * global live TV user agent (trimmed) when that is set.
 */
export function resolveSourceUserAgent(source, settings = useSettingsStore.getState()) {
  if (!source || !blank(source.user_agent)) return source;
  const global = settings?.globalLiveTvUserAgent;
  if (blank(global)) return source;
  return { ...source, user_agent: global.trim() };
}
