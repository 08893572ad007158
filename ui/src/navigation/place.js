// The facts the scoring reads about one element, read only when asked and
// then kept: the origin of a move is asked about once per candidate.
const DETAIL = '.movie-detail, .series-detail, .stremio-detail';
const ROWS = '.stremio-row, .nuvio-row, .stremio-scroll-rail, .nuvio-scroll-rail';

/** Whether anything in the page matches a selector, asked once per move for all its places. */
export function createPresence(root = document) {
  const known = new Map();
  return (selector) => {
    let found = known.get(selector);
    if (found === undefined) {
      found = root.querySelector(selector) !== null;
      known.set(selector, found);
    }
    return found;
  };
}

export class ElementPlace {
  constructor(el, rect, inner = null, present = () => true) {
    this.el = el;
    this.rect = rect;
    this.innerScroller = inner;
    this.present = present;
    this.known = null;
  }

  has(name) { return this.el.classList.contains(name); }

  inside(selector) {
    if (!this.present(selector)) return false;
    this.known ??= new Map();
    let found = this.known.get(selector);
    if (found === undefined) {
      found = this.el.closest(selector) !== null;
      this.known.set(selector, found);
    }
    return found;
  }

  get mediaCard() { return this.has('media-card'); }

  get channel() { return this.has('guide-channel-info'); }

  get program() { return this.has('program-block'); }

  get favoriteBtn() { return this.has('favorite-btn'); }

  get localPoster() { return this.has('local-card__poster-wrap'); }

  get playlistCard() { return this.has('playlist-card'); }

  get inMediaCard() { return this.inside('.media-card'); }

  get inDetail() { return this.inside(DETAIL); }

  get inSidebar() { return this.inside('.vertical-sidebar'); }

  get inSidebarOrStrip() { return this.inside('.vertical-sidebar, .category-strip'); }

  get inSideChrome() { return this.inside('.vertical-sidebar, .category-strip, .alphabet-rail'); }

  get inAlphabetRail() { return this.inside('.alphabet-rail'); }

  get inToolbar() { return this.inside('.vod-browse__toolbar'); }

  get inRow() { return this.inside(ROWS); }

  get inHeroBanner() { return this.inside('.stremio-hero-banner'); }

  get inPlaylistsView() { return this.inside('.playlists-view'); }

  get inInner() { return Boolean(this.innerScroller?.contains(this.el)); }
}
