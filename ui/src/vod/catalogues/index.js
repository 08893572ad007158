// The streaming-service catalogues and the home rows of the metadata addon.
export {
  SERVICE_CATEGORIES, categoriesFor, tmdbPagesFor, discoverUrl, toCatalogItem, appendUnique, allSections,
  createServiceDiscover, serviceDiscover, TmdbStatusError,
} from './serviceCatalog.js';
export { findMetadataAddon, toHomeItem, METADATA_ADDON_ID } from './homeItems.js';
export {
  useAddonCatalogRow, usePopularRow, useNewReleasesRow, useFeaturedRow, useHeroItems, useMetadataAddonUrl,
} from './useAddonCatalogRow.js';
export { useServiceCatalog } from './useServiceCatalog.js';
export { default as ServiceTilesRow, enabledServices, platformsShown } from './ServiceTilesRow.jsx';
export { default as ServiceCatalogView } from './ServiceCatalogView.jsx';
export { HoverDetailsProvider, HoverCard } from './HoverCard.jsx';
export { useHoverCardHandlers } from './hoverContext.js';
export { loadHoverDetails, seriesCounts, initialsOf } from './hoverDetails.js';
export { placeHoverCard } from './hoverPlacement.js';
export { VodHero, VodHomeRows, VodServiceCatalog } from './VodHome.jsx';
export { default as StremioServiceRail } from './StremioServiceRail.jsx';
export { AddonSourcesContext, NO_ADDON_SOURCES } from './sources.js';
export { createCatalogueSlots } from './slots.jsx';
export { default as AddonPagePerson } from './AddonPagePerson.jsx';
