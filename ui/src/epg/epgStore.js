// The page's EPG matching and override operations on `kemra.db`.

import { createCandidateLists } from './epgCandidates.js';
import { createEpgContext } from './epgContext.js';
import { createFeedPins } from './feedPins.js';
import { createOverrideStore } from './overrideStore.js';

/** The operations over one library; `options` replace the library, the cache opener, the links and the clock. */
export function createEpgStore(options = {}) {
  const ctx = createEpgContext(options);
  const overrides = createOverrideStore(ctx);
  return Object.freeze({ ...createCandidateLists(ctx), ...overrides, ...createFeedPins(ctx, overrides) });
}

export const epgStore = createEpgStore();
