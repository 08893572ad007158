// The markers views carry so that the TV focus can find, group and restore
// their items. Views opt in through these classes rather than through code.

export const NAV_FOCUSABLE_SELECTOR = [
  'button:not([disabled]):not(.title-bar-control):not(.close)', 'a[href]', 'input:not([disabled])',
  'select:not([disabled])', 'textarea:not([disabled])', '[tabindex="0"]', '[role="button"]:not([aria-disabled="true"])',
  '.guide-channel-info', '.guide-channel-item', '.channel-card', '.channel-item', '.program-block', '.epg-program-block',
  '.category-item', '.category-list-bar', '.segmented-btn', '.media-card', '.movie-card', '.series-card', '.playlist-card',
  '.local-card__poster-wrap', '.stremio-detail-stream-card', '.series-detail__episode-card', '.lgm-card', '.lgm-league-pill',
  '.stremio-card', '.stremio-row-card', '.stremio-meta-card', '.stremio-cw-card', '.stremio-cal-ep-card',
  '.stremio-rank-card-container', '.stremio-detail-video-card', '.stremio-detail-cast-member', '.stremio-detail-rec-card',
  '.stremio-service-item', '.nuvio-card', '.nuvio-row-card', '.nuvio-cw-wide-card', '.nuvio-cw-poster-card', '.nuvio-cw-card',
  '.nuvio-catalog-card', '.nuvio-folder-card', '.nuvio-folder-detail-item', '.nuvio-collection-folder-card',
  '.nuvio-catalog-item', '.nuvio-service-item', '.widget-card', '.nav-item', '.settings-tab-btn', '.settings-nav-item',
  '.mapping-select', '.deadzone-range-input', '.favorite-btn', '.action-btn', '.media-btn',
].join(', ');

export const NAV_OVERLAY_SELECTOR = '.modal-content, [role="dialog"], .settings-modal, .advanced-search-modal, .subtitle-modal, '
  + '.details-modal, .context-menu, .settings-panel, .movie-detail, .series-detail, .stremio-detail, .slg-team-play-menu';

export const NAV_SURFACES = [
  ['.channel-panel, .guide-panel, .epg-container', 'guide'],
  ['.movies-grid, .vod-grid, .vod-page, .vod-browse', 'movies'],
  ['.series-grid', 'series'],
  ['.nuvio-page, .nuvio-main', 'nuvio'],
  ['.stremio-page, .stremio-home, .stremio-main', 'stremio'],
  ['.sports-hub', 'sports'],
  ['.dvr-dashboard', 'dvr'],
  ['.tvcp-page, .tv-calendar-page, .calendar-view', 'calendar'],
  ['.settings-body, .settings-tab-content', 'settings'],
  ['.jellyfin-page', 'jellyfin'],
].map(([selector, surface]) => ({ selector, surface }));

export const NAV_SCROLL_CONTAINER_SELECTOR = '.nuvio-main, .stremio-main, .stremio-home, .nuvio-scroll-rail, '
  + '.stremio-scroll-rail, .vod-page__home, .vod-browse__grid-scroll, .local-grid-scroll, .guide-channels, '
  + '[data-virtuoso-scroller], .vod-grid-scroller, [data-testid="virtuoso-scroller"], .channel-panel, .epg-content, '
  + '.channels-grid, .movies-grid, .series-grid, .vod-browse__grid, .local-grid, .sports-hub, .settings-tab-content, .dvr-dashboard';

// Classes that make an ancestor the scroll container of its items outright.
export const SCROLL_CONTAINER_CLASSES = [
  'nuvio-main', 'stremio-main', 'stremio-home', 'nuvio-scroll-rail', 'stremio-scroll-rail', 'vod-page__home',
  'vod-browse__grid-scroll', 'local-grid-scroll', 'guide-channels', 'vod-grid-scroller', 'vod-browse__grid', 'local-grid',
  'channel-panel', 'epg-content', 'channels-grid', 'movies-grid', 'series-grid', 'sports-hub', 'settings-tab-content',
  'dvr-dashboard',
];

export const CARD_CLASSES = [
  'media-card', 'movie-card', 'series-card', 'nuvio-card', 'stremio-card', 'playlist-card', 'local-card__poster-wrap',
  'stremio-detail-stream-card', 'series-detail__episode-card', 'lgm-card',
];

export const NAV_CHROME_SELECTOR = '.vertical-sidebar, .category-strip, .alphabet-rail, .title-bar, .now-playing-bar, .vod-browse__toolbar';

// Ancestors that slide a panel out of the viewport when it is closed.
export const SLIDING_PANEL_CLASSES = ['guide-panel', 'category-strip', 'settings-panel', 'modal-backdrop', 'video-controls'];

export const VIRTUAL_SCROLLER_CLASSES = ['vod-grid-scroller', 'virtual-grid', 'virtual-list', 'virtual-grid__inner', 'virtual-list__inner'];

export const CLOSE_CONTROL_SELECTOR = '.modal-close, .modal-close-btn, [data-action="close"], .dialog-close, '
  + '.movie-detail__back, .series-detail__back, .game-detail-close';

// Cards focused as a whole: the buttons inside them take no focus of their own.
export const WHOLE_CARD_SELECTOR = '.playlist-card, .local-card, .stremio-detail-stream-card, .series-detail__episode-card';

export const ITEM_KEY_ATTRIBUTES = ['data-stream-id', 'data-id', 'data-key'];
