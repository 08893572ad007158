// The catalogues as the pages' slots take them, bound to the addon sources
// (`sources.js`) that the placing code hands in.
import { HoverDetailsProvider } from './HoverCard.jsx';
import StremioServiceRail from './StremioServiceRail.jsx';
import { VodHero, VodHomeRows, VodServiceCatalog } from './VodHome.jsx';
import { AddonSourcesContext } from './sources.js';

function bound(sources, Component, name) {
  const Bound = (props) => (
    <AddonSourcesContext.Provider value={sources}>
      <Component {...props} />
    </AddonSourcesContext.Provider>
  );
  Bound.displayName = name;
  return Bound;
}

/**
 * The slots over `sources` ({fetchCatalog, fetchMeta, useAddonStore}):
 * `vod` for the Movies and Series pages (Hero, HomeRows, Service) and
 * `addonPage` for the Stremio page (HoverCards, ServiceRail).
 */
export function createCatalogueSlots(sources) {
  const value = Object.freeze({ ...sources });
  return Object.freeze({
    vod: Object.freeze({
      Hero: bound(value, VodHero, 'CatalogueHero'),
      HomeRows: bound(value, VodHomeRows, 'CatalogueHomeRows'),
      Service: bound(value, VodServiceCatalog, 'CatalogueService'),
    }),
    addonPage: Object.freeze({
      HoverCards: bound(value, HoverDetailsProvider, 'CatalogueHoverCards'),
      ServiceRail: bound(value, StremioServiceRail, 'CatalogueServiceRail'),
    }),
  });
}
