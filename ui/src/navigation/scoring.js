// Which candidate a direction leads to, over rectangles and a few facts about
// each element (its classes and the regions it sits in). Pure, so the rules
// can be checked without a layout engine.
//
// A place is { rect, ...facts }; the facts read here are:
//   mediaCard, channel, program, favoriteBtn, localPoster, playlistCard (own classes)
//   inMediaCard, inDetail, inSidebar, inSidebarOrStrip, inSideChrome, inAlphabetRail,
//   inToolbar, inRow, inHeroBanner, inPlaylistsView, inInner (regions)
// The context: { playlistsView, cardScrollTop, inner: { rect, room: { up, down } } | null }.

const DIRECTION_SLACK_PX = 4;

export const centreOf = (rect) => ({ x: rect.left + rect.width / 2, y: rect.top + rect.height / 2 });

/** Primary and secondary distance towards a direction, or null when the offset does not lead there. */
export function directionalDistance(direction, dx, dy) {
  switch (direction) {
    case 'right': return dx > DIRECTION_SLACK_PX ? { primary: dx, secondary: Math.abs(dy) } : null;
    case 'left': return dx < -DIRECTION_SLACK_PX ? { primary: -dx, secondary: Math.abs(dy) } : null;
    case 'down': return dy > DIRECTION_SLACK_PX ? { primary: dy, secondary: Math.abs(dx) } : null;
    case 'up': return dy < -DIRECTION_SLACK_PX ? { primary: -dy, secondary: Math.abs(dx) } : null;
    default: return null;
  }
}

const reachesInto = (rect, container, px) => rect.bottom > container.top + px && rect.top < container.bottom - px;

function excluded(direction, from, to, ctx) {
  const vertical = direction === 'up' || direction === 'down';
  if (direction === 'down' && from.inMediaCard && to.inToolbar) return true;
  if (!vertical) return false;
  if (!from.inSidebarOrStrip && to.inSideChrome) return true;
  if (from.inMediaCard && !to.mediaCard && !(direction === 'up' && to.inToolbar)) return true;
  if (from.inRow && !to.inRow && !(direction === 'up' && to.inHeroBanner)) return true;
  const inner = ctx.inner;
  if (inner && inner.room[direction] && (!to.inInner || !reachesInto(to.rect, inner.rect, DIRECTION_SLACK_PX))) return true;
  return false;
}

/** The score of moving from `from` to `to` (lower is better), or null when `to` is not reachable that way. */
export function scoreCandidate(direction, from, to, ctx = {}) {
  const origin = centreOf(from.rect);
  const centre = centreOf(to.rect);
  const dx = centre.x - origin.x;
  const dy = centre.y - origin.y;
  const distance = directionalDistance(direction, dx, dy);
  if (!distance) return null;
  const vertical = direction === 'up' || direction === 'down';
  if (from.channel && vertical && !to.channel) return null;
  if (excluded(direction, from, to, ctx)) return null;

  let score = distance.primary + 2.5 * distance.secondary;
  const ady = Math.abs(dy);
  const adx = Math.abs(dx);
  if (direction === 'right' && from.favoriteBtn && to.channel && ady < 30) score -= 200;
  if (direction === 'right' && from.channel && to.program && ady < 30) score -= 300;
  if (vertical && from.channel && to.channel && adx < 60) score -= 150;
  if (vertical && from.program && to.program && adx < 120) score -= 150;
  if (!vertical && from.inDetail && to.inDetail && ady < 30) score -= 300;
  if (direction === 'right' && from.inSidebar) {
    const target = to.mediaCard || to.localPoster || to.playlistCard || (ctx.playlistsView && to.inPlaylistsView);
    if (!target) return null;
    if (to.rect.top <= origin.y && origin.y <= to.rect.bottom) score -= 800;
    else if (ady < 260) score -= 300;
  }
  if (direction === 'left' && from.inAlphabetRail) {
    if (!to.mediaCard) return null;
    score = 3 * ady - dx;
    if (ady < 180) score -= 500;
  }
  if (direction === 'right' && from.inMediaCard && to.mediaCard && ady < 60) score -= 400;
  if (vertical && from.inMediaCard && to.mediaCard && adx < 120) score -= 150;
  if (direction === 'down' && from.inToolbar && to.mediaCard) score -= 600;
  if (direction === 'up' && from.inMediaCard && to.inToolbar && ctx.cardScrollTop > 100) return null;
  return score;
}

/**
 * The index of the best candidate (candidates in document order), or -1. Equal scores keep the earlier one.
 * `accept` is a costlier test asked only of a candidate that would become the best: picking among the
 * accepted candidates this way equals filtering them first.
 */
export function pickTarget(direction, from, candidates, ctx = {}, accept = () => true) {
  let best = -1;
  let bestScore = Infinity;
  candidates.forEach((to, index) => {
    if (to === from) return;
    const score = scoreCandidate(direction, from, to, ctx);
    if (score !== null && score < bestScore && accept(to)) {
      best = index;
      bestScore = score;
    }
  });
  return best;
}

/** Nearest candidate from a point, loosely: candidates in the direction when there are any, else all. */
export function pickFromPoint(direction, origin, candidates) {
  const withOffsets = candidates.map((to) => {
    const centre = centreOf(to.rect);
    return { dx: centre.x - origin.x, dy: centre.y - origin.y };
  });
  const ahead = withOffsets.map((o) => directionalDistance(direction, o.dx, o.dy));
  const useAll = !ahead.some(Boolean);
  let best = -1;
  let bestScore = Infinity;
  withOffsets.forEach((o, index) => {
    if (!useAll && !ahead[index]) return;
    const vertical = direction === 'up' || direction === 'down';
    const primary = vertical ? o.dy : o.dx;
    const secondary = vertical ? o.dx : o.dy;
    const score = Math.abs(primary) + 2.5 * Math.abs(secondary);
    if (score < bestScore) {
      best = index;
      bestScore = score;
    }
  });
  return best;
}

/** An element's z-index as its stacking reads it: the largest numeric value among itself and its ancestors, else 0. */
export function effectiveZIndex(values) {
  let top = null;
  for (const value of values) {
    const number = Number.parseInt(value, 10);
    if (Number.isFinite(number) && (top === null || number > top)) top = number;
  }
  return top ?? 0;
}

/** The overlay on top: highest effective z-index, the later in the document among equals. Overlays in document order. */
export function pickTopOverlay(overlays) {
  let best = null;
  for (const overlay of overlays) {
    if (!best || overlay.zIndex >= best.zIndex) best = overlay;
  }
  return best;
}
