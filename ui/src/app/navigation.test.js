import { describe, expect, it, vi } from 'vitest';
import { closeAction, navigateView, runAction } from './navigation.js';

// A navigation context whose setters write back into the same object, so a
// sequence of actions sees its own changes.
function makeContext(state = {}) {
  const ctx = {
    activeView: 'none', categoriesOpen: false, guideTransparent: false, showSettingsPopup: false, shortcutsOpen: false,
    advancedSearchOpen: false, jellyfinEnabled: false, categoriesHidden: false, fullscreen: false,
    categoryId: null, showControls: true, ...state,
  };
  const log = [];
  Object.assign(ctx, {
    log,
    changeView: (view) => { ctx.activeView = view; log.push(`view:${view}`); },
    setCategoriesOpen: (open) => { ctx.categoriesOpen = open; },
    setGuideTransparent: (on) => { ctx.guideTransparent = on; },
    setShowControls: (shown) => { ctx.showControls = shown; },
    setShortcutsOpen: (open) => { ctx.shortcutsOpen = open; log.push(`shortcuts:${open}`); },
    setAdvancedSearchOpen: (open) => { ctx.advancedSearchOpen = open; log.push(`search:${open}`); },
    openSettings: () => { ctx.showSettingsPopup = true; },
    closeSettings: () => { ctx.showSettingsPopup = false; log.push('settings:closed'); },
    isFullscreen: async () => ctx.fullscreen,
    leaveFullscreen: async () => { ctx.fullscreen = false; log.push('fullscreen:left'); },
    selectPlayingCategory: vi.fn(),
    focusGuideRow: vi.fn(),
  });
  return ctx;
}

describe('Escape', () => {
  it('closes the overlay, then leaves full screen keeping the view, then closes the view', async () => {
    const ctx = makeContext({ activeView: 'dvr', fullscreen: true, shortcutsOpen: true, categoriesOpen: true });
    await closeAction(ctx);
    expect([ctx.shortcutsOpen, ctx.fullscreen, ctx.activeView]).toEqual([false, true, 'dvr']);
    await closeAction(ctx);
    expect([ctx.fullscreen, ctx.activeView]).toEqual([false, 'dvr']);
    await closeAction(ctx);
    expect([ctx.activeView, ctx.categoriesOpen, ctx.showControls]).toEqual(['none', false, false]);
  });

  it('closes the settings popup before the view', async () => {
    const ctx = makeContext({ activeView: 'guide', showSettingsPopup: true });
    await closeAction(ctx);
    expect([ctx.showSettingsPopup, ctx.activeView]).toEqual([false, 'guide']);
  });
});

describe('kemra:navigate-view', () => {
  it.each([
    ['jellyfin while it is off does nothing', { jellyfinEnabled: false }, 'jellyfin', 'none'],
    ['jellyfin while it is on opens it', { jellyfinEnabled: true }, 'jellyfin', 'jellyfin'],
    // the title bar hides its button; navigation by name still opens the view
    ['a hidden tab still opens', {}, 'movies', 'movies'],
    ['an open view toggles back to none', { activeView: 'movies' }, 'movies', 'none'],
    ['guide from another view', { activeView: 'dvr' }, 'guide', 'guide'],
    ['guide in the guide goes to none', { activeView: 'guide', categoriesOpen: true }, 'guide', 'none'],
    ['livetv leaves the transparent guide but keeps the guide', { activeView: 'guide', guideTransparent: true }, 'livetv', 'guide'],
    ['an unknown name is switched to', {}, 'somewhere', 'somewhere'],
    ['none closes everything', { activeView: 'sports', showSettingsPopup: true }, 'none', 'none'],
  ])('%s', (_, state, name, view) => {
    const ctx = makeContext(state);
    navigateView(ctx, name);
    expect(ctx.activeView).toBe(view);
  });

  it('livetv opens the guide with the strip and picks the playing channel\'s category', () => {
    const ctx = makeContext();
    navigateView(ctx, 'livetv');
    expect([ctx.activeView, ctx.categoriesOpen]).toEqual(['guide', true]);
    expect(ctx.selectPlayingCategory).toHaveBeenCalled();
    const guide = makeContext({ categoriesHidden: true });
    navigateView(guide, 'guide');
    expect(guide.categoriesOpen).toBe(false);
  });

  it('back closes one thing at a time in its order', () => {
    const ctx = makeContext({
      activeView: 'guide', guideTransparent: true, advancedSearchOpen: true, shortcutsOpen: true, showSettingsPopup: true,
    });
    for (let step = 0; step < 5; step += 1) navigateView(ctx, 'back');
    expect(ctx.log).toEqual(['search:false', 'shortcuts:false', 'settings:closed', 'view:none']);
    expect(ctx.guideTransparent).toBe(false);
  });
});

describe('actions by name', () => {
  it('the Jellyfin toggle acts only while Jellyfin is on', () => {
    expect(runAction(makeContext(), 'toggleJellyfin')).toBe(false);
    const on = makeContext({ jellyfinEnabled: true });
    expect(runAction(on, 'toggleJellyfin')).toBe(true);
    expect(on.activeView).toBe('jellyfin');
  });

  it.each([
    ['keeps a closed strip for the guide', { categoriesOpen: true }, [[true, { transparent: false }]]],
    ['keeps it apart for the transparent guide', { categoriesOpen: true, guideTransparent: true }, [[true, { transparent: true }]]],
    ['keeps nothing while the strip hides by itself', { categoriesOpen: true, categorySidebarAutohide: true }, []],
  ])('the category toggle in the guide %s', (_name, state, kept) => {
    const ctx = makeContext({ activeView: 'guide', ...state });
    ctx.rememberCategoriesHidden = vi.fn();
    runAction(ctx, 'toggleCategories');
    expect(ctx.categoriesOpen).toBe(false);
    expect(ctx.rememberCategoriesHidden.mock.calls).toEqual(kept);
  });

  it.each([
    ['forward over the full-window player', 'seekForward', true, [40]],
    ['backward over the full-window player', 'seekBackward', true, [20]],
    ['forward over a view or a dialog', 'seekForward', false, []],
    ['backward over a view or a dialog', 'seekBackward', false, []],
  ])('seeking %s', (_, action, playerInFront, seeks) => {
    const handleSeek = vi.fn();
    const ctx = makeContext({ playerInFront, player: { position: 30, handleSeek } });
    expect(runAction(ctx, action)).toBe(playerInFront);
    expect(handleSeek.mock.calls.map(([to]) => to)).toEqual(seeks);
  });

  it('the layout keys switch the multiview layout', () => {
    const switchLayout = vi.fn();
    const ctx = makeContext({ switchLayout });
    for (const action of ['layout2x2', 'layoutPip', 'layoutBigBottom', 'layoutMain']) expect(runAction(ctx, action)).toBe(true);
    expect(switchLayout.mock.calls.flat()).toEqual(['2x2', 'pip', 'bigbottom', 'main']);
  });

  it('the transparent guide opens the guide over the video and closes it again', () => {
    const ctx = makeContext({ categoriesHiddenTransparent: true });
    runAction(ctx, 'toggleTransparentGuide');
    expect([ctx.activeView, ctx.guideTransparent, ctx.categoriesOpen]).toEqual(['guide', true, false]);
    runAction(ctx, 'toggleTransparentGuide');
    expect(ctx.activeView).toBe('none');
  });
});
