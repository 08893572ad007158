// The app root's navigation rules, over a context of the current state and
// its setters (rebuilt on every render, so handlers never act on stale state).
import { VIEW_TOGGLES } from '../player/actions.js';

// The multiview layout each layout key selects.
const LAYOUT_KEYS = Object.freeze({ layoutMain: 'main', layoutPip: 'pip', layoutBigBottom: 'bigbottom', layout2x2: '2x2' });

export const TOGGLED_VIEWS = new Set(['movies', 'series', 'sports', 'calendar', 'dvr', 'stremio', 'nuvio']);

/** Switches to a view, or back to "none" when it is already open. */
export function toggleView(ctx, view) {
  if (view === 'jellyfin' && !ctx.jellyfinEnabled) return false;
  ctx.setCategoriesOpen(false);
  ctx.changeView(ctx.activeView === view ? 'none' : view);
  return true;
}

function openGuide(ctx, { withStrip }) {
  ctx.changeView('guide');
  if (withStrip && !ctx.categoriesHidden) ctx.setCategoriesOpen(true);
  if (!ctx.categoryId) ctx.selectPlayingCategory?.();
}

/** The Live TV button, and the guide shortcuts. */
export function liveTv(ctx) {
  if (ctx.activeView === 'guide') {
    if (ctx.guideTransparent) {
      ctx.setGuideTransparent(false);
      if (!ctx.categoriesHidden) ctx.setCategoriesOpen(true);
    } else {
      ctx.changeView('none');
      ctx.setCategoriesOpen(false);
    }
    return;
  }
  openGuide(ctx, { withStrip: true });
}

export function toggleTransparentGuide(ctx) {
  if (ctx.activeView === 'guide') {
    if (ctx.guideTransparent) {
      ctx.changeView('none');
      ctx.setCategoriesOpen(false);
    }
    return;
  }
  ctx.setGuideTransparent(true);
  ctx.changeView('guide');
  if (!ctx.categoriesHiddenTransparent) ctx.setCategoriesOpen(true);
}

/**
 * The user shows or hides the category strip: unless it hides by itself, the
 * choice is kept (apart for the transparent guide) for the next time the guide opens.
 */
export function showCategories(ctx, open) {
  ctx.setCategoriesOpen(open);
  if (ctx.categorySidebarAutohide) return;
  ctx.rememberCategoriesHidden?.(!open, { transparent: Boolean(ctx.guideTransparent) });
}

/** Escape: overlay, then full screen, then the popup or the view. */
export async function closeAction(ctx) {
  if (ctx.shortcutsOpen) {
    ctx.setShortcutsOpen(false);
    return;
  }
  if (await ctx.isFullscreen()) {
    await ctx.leaveFullscreen();
    return;
  }
  if (ctx.showSettingsPopup) ctx.closeSettings();
  else ctx.changeView('none');
  ctx.setCategoriesOpen(false);
  ctx.setShowControls(false);
}

/** "back": the first open dialog, else the view, else the transparent guide. */
export function backNavigation(ctx) {
  if (ctx.advancedSearchOpen) return ctx.setAdvancedSearchOpen(false);
  if (ctx.shortcutsOpen) return ctx.setShortcutsOpen(false);
  if (ctx.showSettingsPopup) return ctx.closeSettings();
  if (TOGGLED_VIEWS.has(ctx.activeView)) {
    ctx.changeView('none');
    return ctx.setCategoriesOpen(false);
  }
  if (ctx.activeView === 'guide') {
    if (ctx.guideTransparent) {
      ctx.setGuideTransparent(false);
      if (!ctx.categoriesHidden) ctx.setCategoriesOpen(true);
      return undefined;
    }
    ctx.changeView('none');
  }
  return undefined;
}

/** The "kemra:navigate-view" window event. Answers whether focus moves to the view's default target. */
export function navigateView(ctx, view) {
  switch (view) {
    case 'livetv':
      liveTv(ctx);
      ctx.focusGuideRow?.();
      return false;
    case 'guide':
      if (ctx.activeView === 'guide') {
        ctx.changeView('none');
        ctx.setCategoriesOpen(false);
      } else {
        openGuide(ctx, { withStrip: false });
      }
      ctx.focusGuideRow?.();
      return false;
    case 'settings':
      if (ctx.showSettingsPopup) ctx.closeSettings();
      else ctx.openSettings();
      return true;
    case 'search':
      ctx.setAdvancedSearchOpen(!ctx.advancedSearchOpen);
      return true;
    case 'back':
      backNavigation(ctx);
      return false;
    case 'none':
      ctx.changeView('none');
      ctx.setCategoriesOpen(false);
      ctx.closeSettings();
      return false;
    case 'jellyfin':
      return toggleView(ctx, 'jellyfin');
    default:
      if (TOGGLED_VIEWS.has(view)) return toggleView(ctx, view);
      if (typeof view === 'string' && view !== '') ctx.changeView(view);
      return true;
  }
}

/** The mouse's back button: views with their own Back keep it. */
export function mouseBack(ctx) {
  if (['movies', 'series', 'stremio', 'nuvio', 'jellyfin'].includes(ctx.activeView)) return;
  if (ctx.showSettingsPopup) {
    ctx.closeSettings();
    return;
  }
  if (ctx.activeView === 'none' && ctx.sourceView) {
    ctx.back();
    return;
  }
  if (['dvr', 'sports', 'calendar'].includes(ctx.activeView)) ctx.changeView('none');
}

/** Runs one named action; answers false when it left the action alone. */
export function runAction(ctx, action) {
  if (VIEW_TOGGLES[action]) return toggleView(ctx, VIEW_TOGGLES[action]);
  switch (action) {
    case 'toggleShortcutsOverlay': ctx.setShortcutsOpen(!ctx.shortcutsOpen); return true;
    case 'togglePlay': ctx.player.handleTogglePlay(); return true;
    case 'toggleMute': ctx.player.handleToggleMute(); return true;
    case 'toggleStats': ctx.player.handleToggleStats(); return true;
    case 'toggleFullscreen': ctx.player.handleToggleFullscreen(); return true;
    case 'toggleGuide':
    case 'toggleLiveTV':
      ctx.setShowControls(true);
      liveTv(ctx);
      return true;
    case 'toggleTransparentGuide':
      ctx.setShowControls(true);
      toggleTransparentGuide(ctx);
      return true;
    case 'toggleCategories':
      if (ctx.activeView === 'guide') showCategories(ctx, !ctx.categoriesOpen);
      return true;
    case 'toggleSettings':
      if (ctx.showSettingsPopup) ctx.closeSettings();
      else ctx.openSettings();
      return true;
    case 'toggleEpgView': ctx.toggleEpgView(); return true;
    case 'focusSearch':
      ctx.setShowControls(true);
      ctx.changeView('guide');
      if (!ctx.categorySidebarAutohide) ctx.setCategoriesOpen(true);
      ctx.focusSearch();
      return true;
    case 'close': closeAction(ctx); return true;
    // Seeking belongs to the full-window player; over a view or a dialog the keys stay with them.
    case 'seekForward':
    case 'seekBackward':
      if (!ctx.playerInFront) return false;
      ctx.player.handleSeek(Math.max(0, (ctx.player.position ?? 0) + (action === 'seekForward' ? 10 : -10)));
      return true;
    // The layout keys stay the player's, so no view takes them for its own.
    case 'layoutMain':
    case 'layoutPip':
    case 'layoutBigBottom':
    case 'layout2x2':
      ctx.switchLayout?.(LAYOUT_KEYS[action]);
      return true;
    case 'channelUp': ctx.stepChannel(-1); return true;
    case 'channelDown': ctx.stepChannel(1); return true;
    case 'replayLastStream': ctx.replayLast(); return true;
    case 'mouseBackNavigation': mouseBack(ctx); return true;
    case 'togglePip': return ctx.togglePip?.() === true;
    case 'selectAudio': return ctx.openTrackDialog?.('audio') === true;
    case 'selectSubtitle': return ctx.openTrackDialog?.('subtitle') === true;
    default: return false;
  }
}
