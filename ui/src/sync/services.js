// Every sync operation of the page over one context: the source sync engine,
// the on-demand catalogues, the Stalker guide and lazy loads, the global
// guide links and their cache files. The engine runs the Stalker guide and
// the due links itself.

import { createSyncContext } from './context.js';
import { createSyncEngine } from './engine.js';
import { cleanupGlobalEpgCache, clearEpgCacheOnly } from './epgImport.js';
import { createGlobalEpgLinks } from './globalLinks.js';
import { createStalkerCatalogue } from './stalkerCatalogue.js';
import { createStalkerGuide } from './stalkerGuide.js';
import { createVodSync } from './vodSync.js';

export function createSyncServices(ctx = createSyncContext()) {
  const vod = createVodSync(ctx);
  const stalkerGuide = createStalkerGuide(ctx);
  const stalkerCatalogue = createStalkerCatalogue(ctx);
  const links = createGlobalEpgLinks(ctx);
  const engine = createSyncEngine({
    ...ctx,
    syncStalkerEpg: stalkerGuide.syncStalkerEpg,
    syncAllStaleGlobalEpgLinks: links.syncAllStaleGlobalEpgLinks,
  });
  const guideCache = {
    cleanupGlobalEpgCache: (linkId) => cleanupGlobalEpgCache(ctx, linkId),
    clearEpgCacheOnly: () => clearEpgCacheOnly(ctx),
  };
  return { ...engine, ...vod, ...stalkerGuide, ...stalkerCatalogue, ...links, ...guideCache };
}
