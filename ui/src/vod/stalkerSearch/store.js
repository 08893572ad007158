// The Stalker server search's memory for the page's lifetime: one search
// state per type, the newest step of each, and one portal client per source
// configuration.
import { create } from 'zustand';
import { getSource } from '../../platform/sources.js';
import { StalkerClient } from '../../sources/index.js';

/** The store's key of a page type ("movie" or "series"). */
export const searchKind = (type) => (type === 'series' ? 'series' : 'movies');

const blank = () => ({
  sourceId: '', categoryId: '*', query: '', result: null, pagesLoaded: 0, running: false, progress: null, error: null,
});

/**
 * The client of a Stalker source entry, made once per source id, URL, MAC
 * and user agent. An entry without a MAC is completed from the full source
 * record first (its MAC and, when the entry has none, its user agent).
 */
async function clientFor(clients, entry, deps) {
  let source = entry;
  if (!source.mac) {
    const record = (await deps.readSource(source.id))?.data ?? null;
    source = { ...source, mac: record?.mac ?? '', userAgent: source.userAgent || record?.user_agent || '' };
  }
  const key = [source.id, source.url, source.mac, source.userAgent ?? ''].join('\n');
  let client = clients.get(key);
  if (!client) {
    client = deps.makeClient({ baseUrl: source.url, mac: source.mac, userAgent: source.userAgent || undefined }, source.id);
    clients.set(key, client);
  }
  return client;
}

export const useStalkerSearchStore = create((set, get) => ({
  movies: blank(),
  series: blank(),
  // The number of the newest step of each type; an older step changes nothing.
  steps: { movies: 0, series: 0 },
  clients: new Map(),
  patch(type, fields) {
    const kind = searchKind(type);
    set((state) => ({ [kind]: { ...state[kind], ...fields } }));
  },
  reset(type) {
    const kind = searchKind(type);
    set((state) => ({ [kind]: blank(), steps: { ...state.steps, [kind]: state.steps[kind] + 1 } }));
  },
  /** Starts a step: answers its number. */
  beginStep(type) {
    const kind = searchKind(type);
    const number = get().steps[kind] + 1;
    set((state) => ({ steps: { ...state.steps, [kind]: number } }));
    return number;
  },
  isNewest(type, number) {
    return get().steps[searchKind(type)] === number;
  },
  client(entry, deps = {}) {
    return clientFor(get().clients, entry, {
      readSource: deps.readSource ?? getSource,
      makeClient: deps.makeClient ?? ((config, id) => new StalkerClient(config, id)),
    });
  },
}));
